# CPack post-build script (packaging.cmake): sets in each package what
# CPack's own control files lack, and packs it again with dpkg-deb:
#   - Multi-Arch: same for the library and -dev packages and the library's
#     -dbgsym package (every shared path is the same file on every
#     architecture; the rest is under the multiarch library folder);
#   - the runtime package loses the postinst/postrm CPack writes to run
#     ldconfig: its `triggers` file (activate-noawait ldconfig) does that;
#   - a -dbgsym package gets its documentation folder as a link to that of
#     the package it belongs to (copyright and changelog), as debhelper does,
#     and md5sums of its own files (CPack's name its staging paths).
# The files of the other packages are not touched.
find_program(KRYNT_DPKG_DEB dpkg-deb REQUIRED)

function(krynt_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb_control.cmake: '${ARGN}' failed (${rc}): ${err}")
  endif()
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.d?deb$")
    continue()
  endif()
  execute_process(COMMAND ${KRYNT_DPKG_DEB} -f ${deb} Package OUTPUT_VARIABLE package
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb_control.cmake: cannot read the control of ${deb}")
  endif()
  string(REGEX REPLACE "-dbgsym$" "" base "${package}")

  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  krynt_run(${KRYNT_DPKG_DEB} -R ${deb} ${tree})
  set(control ${tree}/DEBIAN/control)
  file(READ ${control} text)
  if(base IN_LIST CPACK_KRYNT_MULTIARCH_SAME AND NOT text MATCHES "\nMulti-Arch:")
    string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: same\n" text "${text}")
  endif()
  file(WRITE ${control} "${text}")
  if(package STREQUAL CPACK_KRYNT_RUNTIME_PACKAGE)
    foreach(script postinst postrm)
      set(path ${tree}/DEBIAN/${script})
      if(EXISTS ${path})
        file(READ ${path} body)
        # Only the script CPack made for ldconfig goes; anything else stays.
        string(REGEX REPLACE "#![^\n]*\n|set -e\n|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n|ldconfig\n|fi\n|[ \t\n]+" "" rest "${body}")
        if(rest STREQUAL "")
          file(REMOVE ${path})
        else()
          message(FATAL_ERROR "deb_control.cmake: ${package}'s ${script} does more than ldconfig:\n${body}")
        endif()
      endif()
    endforeach()
  endif()
  if(NOT package STREQUAL base)
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${base} ${tree}/usr/share/doc/${package} SYMBOLIC)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
    list(SORT files)
    set(sums "")
    foreach(f IN LISTS files)
      if(NOT f MATCHES "^DEBIAN/" AND NOT IS_SYMLINK ${tree}/${f})
        file(MD5 ${tree}/${f} sum)
        string(APPEND sums "${sum}  ${f}\n")
      endif()
    endforeach()
    file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  endif()
  krynt_run(${KRYNT_DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${deb})
  file(REMOVE_RECURSE ${tree})
endforeach()
