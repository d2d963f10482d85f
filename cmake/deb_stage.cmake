# CPack pre-build script (packaging.cmake): on each component's staged files,
# before the package is made of them,
#   - /usr/share/doc/PACKAGE/copyright and changelog.Debian.gz
#   - manual pages compressed (gzip -9n: no name or time in the header)
#   - no .comment section in the ELF files (the compiler's version strings);
#     their debugging information stays for the -dbgsym packages.
find_program(KRYNT_GZIP gzip REQUIRED)
find_program(KRYNT_OBJCOPY objcopy REQUIRED)

function(krynt_gzip file)
  execute_process(COMMAND ${KRYNT_GZIP} -9nf ${file} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "deb_stage.cmake: gzip ${file} failed (${rc})")
  endif()
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(stage ${CPACK_TEMPORARY_DIRECTORY}/${component})
  if(NOT package OR NOT IS_DIRECTORY ${stage})
    continue()
  endif()

  set(doc ${stage}/usr/share/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  file(COPY_FILE ${CPACK_KRYNT_COPYRIGHT} ${doc}/copyright)
  file(COPY_FILE ${CPACK_KRYNT_CHANGELOG} ${doc}/changelog.Debian)
  krynt_gzip(${doc}/changelog.Debian)

  file(GLOB_RECURSE pages LIST_DIRECTORIES false ${stage}/usr/share/man/*)
  foreach(page IN LISTS pages)
    if(NOT IS_SYMLINK ${page} AND NOT page MATCHES "\\.gz$")
      krynt_gzip(${page})
    endif()
  endforeach()

  file(GLOB_RECURSE files LIST_DIRECTORIES false ${stage}/*)
  foreach(f IN LISTS files)
    if(IS_SYMLINK ${f})
      continue()
    endif()
    file(READ ${f} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND ${KRYNT_OBJCOPY} --remove-section=.comment ${f} RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "deb_stage.cmake: objcopy --remove-section=.comment ${f} failed (${rc})")
      endif()
    endif()
  endforeach()
endforeach()
