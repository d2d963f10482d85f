# What `cmake --install` lays out, in four components that become the
# Debian packages (packaging.cmake):
#   runtime  libkrynt.so.3.1.0 with its SONAME link, and krynt/libvxs2.so, which it needs
#   dev      the libkrynt.so link, the public headers, krynt.pc, the CMake package
#   java     krynt-VERSION.jar and its krynt.jar link, jni/libkrynt.so for
#            System.loadLibrary, and the Javadoc jar when java/ builds one
#   tools    the krynt tool and its manual page
# The provider and tool rules sit in vexa/ and tools/, the jar's in java/.
include(CMakePackageConfigHelpers)

install(TARGETS krynt EXPORT kryntTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)

file(GLOB KRYNT_INSTALL_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/inc/*.h)
install(FILES ${KRYNT_INSTALL_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# CMake package: relocatable, every path relative to the files' own place.
set(KRYNT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/krynt)
install(EXPORT kryntTargets NAMESPACE krynt:: DESTINATION ${KRYNT_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kryntConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/kryntConfig.cmake INSTALL_DESTINATION ${KRYNT_CMAKE_DIR})
# The SONAME carries the major version: another major is another library.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/kryntConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/kryntConfig.cmake ${PROJECT_BINARY_DIR}/cmake/kryntConfigVersion.cmake
  DESTINATION ${KRYNT_CMAKE_DIR} COMPONENT dev)

# krynt.pc names absolute paths, so it is written when the prefix is known:
# at install time (`--prefix`, or the packaging prefix), not at configure time.
# Each destination gets its own scratch copy, as installs may run side by side.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(pc_dest "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(pc_dest "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
install(CODE "
  set(KRYNT_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(KRYNT_PC_LIBDIR [[${pc_LIBDIR}]])
  set(KRYNT_PC_INCLUDEDIR [[${pc_INCLUDEDIR}]])
  set(PROJECT_VERSION [[${PROJECT_VERSION}]])
  string(SHA1 pc_tag \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(pc_file \"${PROJECT_BINARY_DIR}/cmake/pc/\${pc_tag}/krynt.pc\")
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/krynt.pc.in]] \"\${pc_file}\" @ONLY)
  file(INSTALL DESTINATION \"${pc_dest}\"
       TYPE FILE FILES \"\${pc_file}\")
" COMPONENT dev)

# The Java binding: System.loadLibrary("krynt") looks for libkrynt.so in
# java.library.path, whose JNI folder gets a link to the runtime library (the
# development link libkrynt.so belongs to -dev).
if(TARGET krynt_jar)
  install(CODE "
    set(jni \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/jni\")
    file(MAKE_DIRECTORY \"\${jni}\")
    message(STATUS \"Installing: \${jni}/libkrynt.so\")
    file(CREATE_LINK ../libkrynt.so.${PROJECT_VERSION_MAJOR} \"\${jni}/libkrynt.so\" SYMBOLIC)
  " COMPONENT java)
  # The Javadoc jar, where Debian keeps them (Maven's layout under
  # maven-repo): java/ builds it with the target krynt_javadoc into the file
  # KRYNT_JAVADOC_JAR.
  if(TARGET krynt_javadoc AND KRYNT_JAVADOC_JAR)
    install(FILES ${KRYNT_JAVADOC_JAR}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/maven-repo/org/krynt/krynt/${PROJECT_VERSION}
      RENAME krynt-${PROJECT_VERSION}-javadoc.jar COMPONENT java)
  endif()
endif()
