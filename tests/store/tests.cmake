# The store layer's tests, for the POSIX and the Windows build alike;
# files named *_posix_test.cc are left out of the Windows build.
set(MORVALT_STORE_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/records_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/position_runs_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/name_index_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/sip_hash_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/integer_text_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/registry_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/record_merge_test.cc
)
