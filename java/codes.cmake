# Writes KRYNTCodes.java: every KRYN_E_ code of the error table with its
# meaning, and the KRYN_REASON_ invalidity reasons.
function(krynt_write_codes errors_def verify_h out)
  file(STRINGS ${errors_def} lines REGEX "^X\\(")
  set(constants "")
  set(cases "")
  foreach(line ${lines})
    if(line MATCHES "^X\\(([A-Z0-9_]+), *(-?[0-9]+), *\"(.*)\"\\)")
      string(APPEND constants "    /** ${CMAKE_MATCH_3}. */\n    public static final int ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};\n")
      string(APPEND cases "            case ${CMAKE_MATCH_2}: return new String[] {\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_3}\"};\n")
    endif()
  endforeach()
  file(STRINGS ${verify_h} reasons REGEX "^#define KRYN_REASON_")
  set(reason_constants "")
  set(reason_cases "")
  foreach(line ${reasons})
    if(line MATCHES "^#define (KRYN_REASON_[A-Z0-9_]+) +([0-9]+)u")
      string(APPEND reason_constants "    public static final int ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};\n")
      string(APPEND reason_cases "            case ${CMAKE_MATCH_2}: return \"${CMAKE_MATCH_1}\";\n")
    endif()
  endforeach()
  set(text "package org.krynt.security.japi.pki;

/** The library's result codes and invalidity reasons, by name. */
public final class KRYNTCodes {
    private KRYNTCodes() {}

    public static final int KRYN_E_OK = 0;
${constants}
${reason_constants}
    private static String[] entry(int code) {
        switch (code) {
            case 0: return new String[] {\"KRYN_E_OK\", \"success\"};
${cases}            default: return null;
        }
    }

    /** The code's constant name, or its number when the library has no such code. */
    public static String name(int code) {
        String[] e = entry(code);
        return e != null ? e[0] : Integer.toString(code);
    }

    /** A one-line explanation of the code. */
    public static String describe(int code) {
        String[] e = entry(code);
        return e != null ? e[1] : \"unknown code \" + code;
    }

    /** The reason's constant name, or its number when there is no such reason. */
    public static String reasonName(int reason) {
        switch (reason) {
${reason_cases}            default: return Integer.toString(reason);
        }
    }
}
")
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
endfunction()
