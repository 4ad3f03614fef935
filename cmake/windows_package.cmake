# The Windows package: `cpack -G ZIP` (or `cmake --build ... --target
# package`) in a Windows build gives Morvalt-<version>-windows-<arch>.zip
# with what a host's developer needs, whatever the compiler. Included from
# cmake/install.cmake for WIN32 only.
#
#   bin/Morvalt.dll                  the DLL, without debug information
#   bin/morvalt.exe                  the command-line tool, when it is built
#                                    (cmake/install.cmake installs it)
#   bin/MorvaltEdit.exe              the editor, when the tool is built
#   lib/Morvalt.lib                  import library for Microsoft linkers
#   lib/libMorvalt.dll.a             import library for MinGW-w64
#   lib/Morvalt.def                  the 24 decorated names
#   lib/cmake/Morvalt, lib/pkgconfig the CMake and pkg-config packages
#   include/morvalt.h, README.md, docs/

install(FILES ${MORVALT_MSVC_IMPORT_LIB} ${MORVALT_MSVC_DEF}
  DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET morvalt_editor)
  install(TARGETS morvalt_editor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs)
# Kept out of the package; `cmake --install ... --component debug` puts it
# beside the DLL, where debuggers look for it.
install(FILES ${MORVALT_DLL_DEBUG_FILE}
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Morvalt)
set(CPACK_PACKAGE_VENDOR "The Morvalt developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Password-protected configuration store for desktop applications")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME
    Morvalt-${PROJECT_VERSION}-windows-${MORVALT_WINDOWS_ARCH})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
