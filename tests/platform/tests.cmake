target_sources(morvalt_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/nocase_test.cc
)
