# Debian packages from the install components, split the Debian way:
#   libkrynt3     runtime  the shared libraries (libkrynt.so.3, libvxs2.so)
#   libkrynt-dev  dev      headers, libkrynt.so, krynt.pc, CMake package, krynt.jar
#   krynt-tools   tools    the krynt tool and its manual page
# `cpack` in the build tree (or the `package` target) writes the three files.
# The jar sits in -dev: System.loadLibrary("krynt") resolves libkrynt.so,
# which is the development link.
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
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# System libraries from dpkg-shlibdeps; the runtime package publishes its own
# shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tool links libkrynt.so.3 of this build, which no installed package
# holds yet: dpkg-shlibdeps finds it here (the tools package names its
# libkrynt3 dependency itself).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(krynt_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libkrynt3)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "X.509 decoding, verification, creation and storage - shared library
libkrynt decodes, verifies, creates and stores X.509 certificates, CRLs,
requests and keys. This package holds the shared library and its
cryptographic provider libvxs2.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkrynt-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libkrynt3 (= ${krynt_deb_version})")
if(TARGET krynt_jar)
  set(krynt_dev_jar " and the Java binding krynt.jar")
else()
  set(krynt_dev_jar "")
endif()
set(CPACK_COMPONENT_DEV_DESCRIPTION "X.509 decoding, verification, creation and storage - development files
The C headers, the pkg-config file krynt.pc and the CMake package
(find_package(krynt), target krynt::krynt)${krynt_dev_jar}.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME krynt-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# The tool calls the provider directly, whose ABI only its own build matches.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libkrynt3 (= ${krynt_deb_version})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "X.509 decoding, verification, creation and storage - command-line tool
The krynt tool: dumps, prints, verifies, creates and signs X.509 material
from the command line.")

include(CPack)
