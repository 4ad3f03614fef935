# morvalt_fast_inflate: what the inflate links to check its streams faster.
# With MORVALT_FAST_INFLATE on and ISA-L installed (Linux), the body's
# adler32 comes from ISA-L's vectorised routine and MORVALT_HAVE_ISAL is
# defined; otherwise the target is empty and zlib checks its own streams.
add_library(morvalt_fast_inflate INTERFACE)
if(MORVALT_FAST_INFLATE AND NOT WIN32)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(ISAL QUIET IMPORTED_TARGET libisal)
  endif()
  if(TARGET PkgConfig::ISAL)
    target_link_libraries(morvalt_fast_inflate INTERFACE PkgConfig::ISAL)
  else()
    find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h)
    find_library(ISAL_LIBRARY isal)
  endif()
  if(TARGET PkgConfig::ISAL OR (ISAL_INCLUDE_DIR AND ISAL_LIBRARY))
    if(NOT TARGET PkgConfig::ISAL)
      target_include_directories(morvalt_fast_inflate INTERFACE
                                 ${ISAL_INCLUDE_DIR})
      target_link_libraries(morvalt_fast_inflate INTERFACE ${ISAL_LIBRARY})
    endif()
    target_compile_definitions(morvalt_fast_inflate INTERFACE
                               MORVALT_HAVE_ISAL)
    message(STATUS "Inflate: zlib, streams checked by ISA-L's adler32")
  else()
    message(STATUS "Inflate: zlib alone (ISA-L not found)")
  endif()
else()
  message(STATUS "Inflate: zlib alone")
endif()
