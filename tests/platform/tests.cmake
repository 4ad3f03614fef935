target_sources(morvalt_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/nocase_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_system_test.cc
)
