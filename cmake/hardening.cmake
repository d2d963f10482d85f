# The hardening flags Debian builds with, on what is installed (the engine,
# the provider, the natives and the tool): stack protector and clash
# protection, control-flow protection, fortified libc calls (they need the
# optimiser: not in Debug), a read-only relocation table bound at load time
# (relro, bindnow), and position-independent executables. The sanitizer and
# fuzz builds instrument the code their own way and go without.
if(KRYNT_SANITIZE OR KRYNT_TSAN OR KRYNT_FUZZ)
  return()
endif()
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
foreach(target krynt_objects vxs2_objects krynt_jni krynt_tool)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE -fstack-protector-strong -fstack-clash-protection -fcf-protection
      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
endforeach()
foreach(target krynt vxs2 krynt_tool)
  if(TARGET ${target})
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
  endif()
endforeach()
