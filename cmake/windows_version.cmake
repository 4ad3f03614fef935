# The VERSIONINFO resources of Morvalt.dll and morvalt.exe from the
# project's version, compiled by windres (CMAKE_RC_COMPILER of the MinGW-w64
# toolchains). Included from cmake/windows_dll.cmake, which gives the DLL
# its resource; tools/CMakeLists.txt gives the tool its own.

enable_language(RC)
set(MORVALT_COPYRIGHT "Copyright (C) 2026 The Morvalt developers" CACHE STRING
    "LegalCopyright of the version resources of Morvalt.dll and morvalt.exe")
# FILEVERSION takes four numbers: 1.0.0 is 1,0,0,0.
set(MORVALT_RC_VERSION "")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number "${PROJECT_VERSION_${part}}")
  if(number STREQUAL "")
    set(number 0)
  endif()
  list(APPEND MORVALT_RC_VERSION ${number})
endforeach()
list(JOIN MORVALT_RC_VERSION "," MORVALT_RC_VERSION)
set(MORVALT_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/Morvalt.rc.in)

# morvalt_version_resource(<target> <rc file> <APP|DLL> <file name>
#                          <internal name> <description>)
function(morvalt_version_resource target rc_file kind file_name internal_name
         description)
  if(kind STREQUAL "APP")
    set(MORVALT_RC_FILETYPE 0x1)  # VFT_APP
  else()
    set(MORVALT_RC_FILETYPE 0x2)  # VFT_DLL
  endif()
  set(MORVALT_RC_FILENAME "${file_name}")
  set(MORVALT_RC_INTERNAL_NAME "${internal_name}")
  set(MORVALT_RC_DESCRIPTION "${description}")
  configure_file(${MORVALT_RC_TEMPLATE} ${rc_file} @ONLY)
  target_sources(${target} PRIVATE ${rc_file})
endfunction()

morvalt_version_resource(morvalt ${PROJECT_BINARY_DIR}/Morvalt.rc DLL
  Morvalt.dll Morvalt "Morvalt configuration store (${MORVALT_WINDOWS_ARCH})")
