# Debian packages from the install components, split the Debian way:
#   libkrynt3      runtime  libkrynt.so.3, and the provider libvxs2.so in its
#                           private folder krynt/ beside it
#   libkrynt-dev   dev      headers, libkrynt.so, krynt.pc, the CMake package
#   libkrynt-java  java     krynt-VERSION.jar (and krynt.jar), the JNI link
#                           jni/libkrynt.so, the Javadoc jar when built
#   krynt-tools    tools    the krynt tool and its manual page
# and a -dbgsym package beside each package with binaries. `cpack` in the
# build tree (or the `package` target) writes them. What CPack does not do
# the Debian way is done by two scripts of cmake/: deb_stage.cmake on the
# staged files (copyright and changelog in each package, compressed manual
# pages, no .comment sections) and deb_control.cmake on the packages
# (Multi-Arch, the ldconfig trigger instead of maintainer scripts).
set(KRYNT_PACKAGE_CONTACT "krynt developers <dev@krynt.invalid>" CACHE STRING
  "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME krynt)
set(CPACK_PACKAGE_VENDOR krynt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KRYNT_PACKAGE_CONTACT}")
# The install runs with DESTDIR set and the real prefix, so what is written
# at install time (krynt.pc) names /usr and not the staging directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The binaries are stripped when their debugging information moves to the
# -dbgsym packages (found by build ID under /usr/lib/debug/.build-id).
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
if(TARGET krynt_jar)
  list(APPEND CPACK_COMPONENTS_ALL java)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The release counts this packaging's changes (cmake/debian/changelog).
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# System libraries from dpkg-shlibdeps; the runtime package publishes its own
# shlibs and symbols files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool links libkrynt.so.3 of this build, which no installed package
# holds yet: dpkg-shlibdeps finds it here (the tools package names its
# libkrynt3 dependency itself).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(krynt_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

# Read by the two scripts: the packages Multi-Arch: same (every file they
# share between architectures is the same file; not the Java package, whose
# jar differs from build to build), and the files every package carries.
set(CPACK_KRYNT_MULTIARCH_SAME libkrynt3 libkrynt-dev)
set(CPACK_KRYNT_RUNTIME_PACKAGE libkrynt3)
set(CPACK_KRYNT_COPYRIGHT ${PROJECT_SOURCE_DIR}/cmake/debian/copyright)
set(CPACK_KRYNT_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_control.cmake)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkrynt3)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# LDAP URLs load the LDAP client library on first use: not linked, so named
# here (cmake/ldap_client.cmake); dpkg-shlibdeps adds what is linked.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${KRYNT_LDAP_PACKAGE_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The symbols file: cmake/debian/libkrynt3.symbols, checked after each link
# of the library and each change of the file (deb_symbols.cmake), with any
# new symbol added.
set(krynt_symbols ${PROJECT_BINARY_DIR}/cmake/debian/symbols)
add_custom_command(OUTPUT ${krynt_symbols}
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:krynt>
          -DSYMBOLS=${PROJECT_SOURCE_DIR}/cmake/debian/libkrynt3.symbols -DOUT=${krynt_symbols}
          -DVERSION=${PROJECT_VERSION} -DJAVA=$<IF:$<TARGET_EXISTS:krynt_jar>,yes,no>
          -P ${PROJECT_SOURCE_DIR}/cmake/deb_symbols.cmake
  DEPENDS krynt ${PROJECT_SOURCE_DIR}/cmake/debian/libkrynt3.symbols ${PROJECT_SOURCE_DIR}/cmake/deb_symbols.cmake
  COMMENT "Checking libkrynt3's symbols file"
  VERBATIM)
add_custom_target(krynt_symbols ALL DEPENDS ${krynt_symbols})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${krynt_symbols})
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "X.509 decoding, verification, creation and storage - shared library
libkrynt decodes, verifies, creates and stores X.509 certificates, CRLs,
requests and keys. This package holds the shared library and its
cryptographic provider libvxs2.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkrynt-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkrynt3 (= ${krynt_deb_version})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "X.509 decoding, verification, creation and storage - development files
The C headers, the pkg-config file krynt.pc and the CMake package
(find_package(krynt), target krynt::krynt).")

# The natives are in libkrynt.so.3; System.loadLibrary(\"krynt\") finds them
# through the link in the JNI folder of java.library.path.
set(CPACK_DEBIAN_JAVA_PACKAGE_NAME libkrynt-java)
set(CPACK_DEBIAN_JAVA_PACKAGE_SECTION java)
set(CPACK_DEBIAN_JAVA_PACKAGE_DEPENDS "libkrynt3 (= ${krynt_deb_version})")
set(CPACK_COMPONENT_JAVA_DESCRIPTION "X.509 decoding, verification, creation and storage - Java binding
The classes of org.krynt.security.japi.pki, which call libkrynt through
its Java natives.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME krynt-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# The tool runs this build's library; its demo makes CRLs and reads
# PKCS#12 files with the openssl command.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libkrynt3 (= ${krynt_deb_version}), openssl")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "X.509 decoding, verification, creation and storage - command-line tool
The krynt tool: dumps, prints, verifies, creates and signs X.509 material
from the command line.")

include(CPack)
