# The platform layer's tests, for the POSIX and the Windows build alike;
# files named *_posix_test.cc are left out of the Windows build.
set(MORVALT_PLATFORM_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/nocase_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_system_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/secure_save_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/replace_like_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/refresh_link_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/save_refusals_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_lock_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_lock_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/temporary_name_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/processors_posix_test.cc
)

# The rest is the POSIX build's own.
if(WIN32)
  return()
endif()

# Names in a Turkish code page, which Wine cannot give: the Windows name
# folding (nocase_windows.cc) and the name index built from their own
# sources against a stand-in windows.h, so without morvalt_objects and its
# POSIX folding.
morvalt_add_gtest(morvalt_nocase_turkish_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nocase_turkish_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/turkish_windows/windows.cc
          ${PROJECT_SOURCE_DIR}/src/platform/nocase.cc
          ${PROJECT_SOURCE_DIR}/src/platform/nocase_windows.cc
          ${PROJECT_SOURCE_DIR}/src/store/name_index.cc
          ${PROJECT_SOURCE_DIR}/src/platform/random_key_posix.cc
          ${PROJECT_SOURCE_DIR}/tools/text/code_page_tables.cc
  LABELS turkish
  TEST_PREFIX turkish.)
target_include_directories(morvalt_nocase_turkish_tests BEFORE PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/turkish_windows
  ${PROJECT_SOURCE_DIR}/src
  ${PROJECT_SOURCE_DIR}/tools)
