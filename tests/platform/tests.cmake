# The platform layer's tests, for the POSIX and the Windows build alike;
# files named *_posix_test.cc are left out of the Windows build.
set(MORVALT_PLATFORM_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/nocase_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_system_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/secure_save_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_lock_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_lock_posix_test.cc
)
