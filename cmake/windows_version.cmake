# The VERSIONINFO resource of Morvalt.dll from the project's version,
# compiled by windres (CMAKE_RC_COMPILER of the MinGW-w64 toolchains).
# Included from cmake/windows_dll.cmake.

enable_language(RC)
set(MORVALT_COPYRIGHT "Copyright (C) 2026 The Morvalt developers" CACHE STRING
    "LegalCopyright of Morvalt.dll's version resource")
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
configure_file(${CMAKE_CURRENT_LIST_DIR}/Morvalt.rc.in
               ${PROJECT_BINARY_DIR}/Morvalt.rc @ONLY)
target_sources(morvalt PRIVATE ${PROJECT_BINARY_DIR}/Morvalt.rc)
