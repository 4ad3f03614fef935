# Installation rules and the CMake and pkg-config packages: the headers, the
# shared library with its version and soname, the tool, find_package(Morvalt)
# giving Morvalt::morvalt, and morvalt.pc. Both packages find their files
# relative to where they are installed, so the tree may be moved.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MORVALT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvalt)

# On Windows the DLL is RUNTIME and its import library ARCHIVE.
install(TARGETS morvalt EXPORT MorvaltTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# morvalt.h with the 24 exports, morvalt_ext.h with the C functions beside
# them, and morvalt.hpp, the header-only C++ interface over both.
install(FILES ${PROJECT_SOURCE_DIR}/include/morvalt.h
  ${PROJECT_SOURCE_DIR}/include/morvalt_ext.h
  ${PROJECT_SOURCE_DIR}/include/morvalt.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET morvalt_tool)
  install(TARGETS morvalt_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET morvalt_tool AND NOT WIN32)
  # The tool's man page and shell completions, where bash-completion and zsh
  # look for them under the prefix.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/morvalt.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/morvalt.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME morvalt)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/_morvalt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()

install(EXPORT MorvaltTargets
  NAMESPACE Morvalt::
  DESTINATION ${MORVALT_CMAKE_DIR})

# zlib (and on Linux ISA-L, when the build found it) is linked into the shared
# library, so a host needs nothing else.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/MorvaltConfig.cmake.in [[
@PACKAGE_INIT@

include("${CMAKE_CURRENT_LIST_DIR}/MorvaltTargets.cmake")
check_required_components(Morvalt)
]])
configure_package_config_file(
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaltConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaltConfig.cmake
  INSTALL_DESTINATION ${MORVALT_CMAKE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaltConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaltConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaltConfigVersion.cmake
  DESTINATION ${MORVALT_CMAKE_DIR})

# pkg-config: the prefix is found from where the .pc file lies.
# Absolute install folders are written as they are.
set(MORVALT_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(MORVALT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(MORVALT_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH MORVALT_PC_TO_PREFIX
    /prefix/${MORVALT_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" MORVALT_PC_TO_PREFIX "${MORVALT_PC_TO_PREFIX}")
  set(MORVALT_PC_PREFIX "\${pcfiledir}/${MORVALT_PC_TO_PREFIX}")
  set(MORVALT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(MORVALT_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(MORVALT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# Morvalt.dll's import library is libMorvalt.dll.a.
get_target_property(MORVALT_PC_LIBNAME morvalt OUTPUT_NAME)
if(NOT MORVALT_PC_LIBNAME)
  set(MORVALT_PC_LIBNAME morvalt)
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/morvalt.pc @ONLY CONTENT [[
prefix=@MORVALT_PC_PREFIX@
libdir=@MORVALT_PC_LIBDIR@
includedir=@MORVALT_PC_INCLUDEDIR@

Name: Morvalt
Description: Password-protected configuration store for desktop applications
Version: @PROJECT_VERSION@
Libs: -L${libdir} -l@MORVALT_PC_LIBNAME@
Cflags: -I${includedir}
]])
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morvalt.pc
  DESTINATION ${MORVALT_PKGCONFIG_DIR})

# The packages: the Windows ZIP of Morvalt.dll, the Debian package elsewhere.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_package.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/debian_package.cmake)
endif()
