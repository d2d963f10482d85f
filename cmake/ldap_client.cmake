# The LDAP client library is loaded with dlopen on the first LDAP fetch, not
# linked: a process that never fetches over LDAP maps none of libldap,
# liblber and what they bring (a TLS library and more). The build compiles
# against the headers, takes the SONAMEs to load from the libraries that
# pkg-config names, and the runtime package depends on the package that
# holds them (dpkg-shlibdeps cannot see a library that is not linked).
#
# Sets KRYNT_LDAP_SONAME, KRYNT_LBER_SONAME and KRYNT_LDAP_PACKAGE_DEPENDS
# (empty off Debian).

find_program(KRYNT_OBJDUMP NAMES objdump ${CMAKE_OBJDUMP} REQUIRED)

function(krynt_soname_of library out)
  find_library(krynt_${library}_file NAMES ${library} HINTS ${LDAP_LIBRARY_DIRS} REQUIRED)
  execute_process(COMMAND ${KRYNT_OBJDUMP} -p ${krynt_${library}_file}
    OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "no SONAME in ${krynt_${library}_file}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  get_filename_component(real ${krynt_${library}_file} REALPATH)
  set(${out}_FILE ${real} PARENT_SCOPE)
endfunction()

krynt_soname_of(ldap KRYNT_LDAP_SONAME)
krynt_soname_of(lber KRYNT_LBER_SONAME)
message(STATUS "LDAP client library loaded on first use: ${KRYNT_LDAP_SONAME} (${KRYNT_LBER_SONAME})")

# The package that holds the SONAME's file, with the lowest version its shlibs
# entry asks for.
set(KRYNT_LDAP_PACKAGE_DEPENDS "")
find_program(KRYNT_DPKG_QUERY dpkg-query)
if(KRYNT_DPKG_QUERY)
  execute_process(COMMAND ${KRYNT_DPKG_QUERY} -S ${KRYNT_LDAP_SONAME_FILE}
    OUTPUT_VARIABLE owner RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0 AND owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
    set(package ${CMAKE_MATCH_1})
    set(KRYNT_LDAP_PACKAGE_DEPENDS ${package})
    execute_process(COMMAND ${KRYNT_DPKG_QUERY} --control-show ${package}${CMAKE_MATCH_2} shlibs
      OUTPUT_VARIABLE shlibs RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0 AND shlibs MATCHES "(^|\n)libldap[^\n]* ${package} (\\([^)\n]+\\))")
      set(KRYNT_LDAP_PACKAGE_DEPENDS "${package} ${CMAKE_MATCH_2}")
    endif()
  endif()
endif()
if(KRYNT_LDAP_PACKAGE_DEPENDS)
  message(STATUS "The runtime package depends on ${KRYNT_LDAP_PACKAGE_DEPENDS} for it")
endif()
