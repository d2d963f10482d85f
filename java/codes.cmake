# Writes KRYNTCodes.java: every KRYN_E_ code of the error table with its
# meaning, every provider code (VXSX_E_) the library names, and the
# KRYN_REASON_ invalidity reasons.
#
# The provider's names and meanings come from the table of
# core/frame/provider_errors.cc (one P(NAME, "meaning") per line), their
# numbers from the #defines of the provider headers `provider_headers`; a name
# without a number stops the configuration.
function(krynt_java_doc_text text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(krynt_write_codes errors_def verify_h provider_table provider_headers out)
  file(STRINGS ${errors_def} lines REGEX "^X\\(")
  set(constants "")
  set(cases "")
  foreach(line ${lines})
    if(line MATCHES "^X\\(([A-Z0-9_]+), *(-?[0-9]+), *\"(.*)\"\\)")
      krynt_java_doc_text("${CMAKE_MATCH_3}" doc)
      string(APPEND constants "    /** ${doc} (${CMAKE_MATCH_2}). */\n    public static final int ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};\n")
      string(APPEND cases "            case ${CMAKE_MATCH_2}: return new String[] {\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_3}\"};\n")
    endif()
  endforeach()

  set(numbers "")
  foreach(header ${provider_headers})
    file(STRINGS ${header} defines REGEX "^#define VXSX?_E_")
    foreach(line ${defines})
      if(line MATCHES "^#define (VXSX?_E_[A-Z0-9_]+) +\\((-[0-9]+)\\)")
        set(number_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
      endif()
    endforeach()
  endforeach()
  set(provider_constants "")
  set(provider_cases "")
  file(STRINGS ${provider_table} rows REGEX "^ *P\\(VXSX?_E_")
  foreach(line ${rows})
    if(line MATCHES "^ *P\\((VXSX?_E_[A-Z0-9_]+), *\"(.*)\"\\),?$")
      set(name ${CMAKE_MATCH_1})
      set(meaning "${CMAKE_MATCH_2}")
      if(NOT DEFINED number_${name})
        message(FATAL_ERROR "${provider_table}: ${name} is defined in none of ${provider_headers}")
      endif()
      krynt_java_doc_text("${meaning}" doc)
      string(APPEND provider_constants "    /** Provider: ${doc} (${number_${name}}). */\n    public static final int ${name} = ${number_${name}};\n")
      string(APPEND provider_cases "            case ${number_${name}}: return new String[] {\"${name}\", \"${meaning}\"};\n")
    else()
      message(FATAL_ERROR "${provider_table}: cannot read the row '${line}'")
    endif()
  endforeach()

  file(STRINGS ${verify_h} reasons REGEX "^#define KRYN_REASON_")
  set(reason_constants "")
  set(reason_cases "")
  foreach(line ${reasons})
    if(line MATCHES "^#define (KRYN_REASON_[A-Z0-9_]+) +([0-9]+)u")
      string(APPEND reason_constants "    /** The invalidity reason ${CMAKE_MATCH_1} (${CMAKE_MATCH_2}). */\n    public static final int ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2};\n")
      string(APPEND reason_cases "            case ${CMAKE_MATCH_2}: return \"${CMAKE_MATCH_1}\";\n")
    endif()
  endforeach()
  set(text "package org.krynt.security.japi.pki;

/**
 * The library's result codes and invalidity reasons, by name: the
 * {@code KRYN_E_} codes of the library's error table, the {@code VXSX_E_}
 * codes of the crypto provider that some calls hand back as they are (a key
 * operation, a PKCS#12 password that fails the MAC), and the
 * {@code KRYN_REASON_} values of a verification.
 */
public final class KRYNTCodes {
    private KRYNTCodes() {}

    /** Success (0). */
    public static final int KRYN_E_OK = 0;
${constants}
${provider_constants}
${reason_constants}
    private static String[] entry(int code) {
        switch (code) {
            case 0: return new String[] {\"KRYN_E_OK\", \"success\"};
${cases}${provider_cases}            default: return null;
        }
    }

    /**
     * The code's constant name.
     *
     * @param code a result of a native method
     * @return the name, or the code's number when neither the library nor the provider has such a code
     */
    public static String name(int code) {
        String[] e = entry(code);
        return e != null ? e[0] : Integer.toString(code);
    }

    /**
     * A one-line explanation of the code.
     *
     * @param code a result of a native method
     * @return the code's meaning, or {@code \"unknown code N\"}
     */
    public static String describe(int code) {
        String[] e = entry(code);
        return e != null ? e[1] : \"unknown code \" + code;
    }

    /**
     * The reason's constant name.
     *
     * @param reason an invalidity reason of a verification
     * @return the name, or the reason's number when there is no such reason
     */
    public static String reasonName(int reason) {
        switch (reason) {
${reason_cases}            default: return Integer.toString(reason);
        }
    }
}
")
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
endfunction()
