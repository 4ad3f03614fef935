target_sources(morvalt_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/records_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/name_index_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/integer_text_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/registry_test.cc
)
