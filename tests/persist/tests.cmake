target_sources(morvalt_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/persist_test_util.cc
  ${CMAKE_CURRENT_LIST_DIR}/header_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/body_text_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/scramble_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_image_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/save_open_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/body_reader_test.cc
)

# The allocation tests replace the global operator new; in a binary of their
# own that cannot blunt the sanitizers' checks on every other test.
add_executable(morvalt_allocation_tests
  ${CMAKE_CURRENT_LIST_DIR}/allocation_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/persist_test_util.cc
  ${CMAKE_CURRENT_LIST_DIR}/../support/temp_dir.cc
  ${CMAKE_CURRENT_LIST_DIR}/../support/file_bytes.cc
)
target_link_libraries(morvalt_allocation_tests PRIVATE morvalt_objects
                      morvalt_warnings GTest::gtest_main)
target_include_directories(morvalt_allocation_tests PRIVATE
                           ${CMAKE_CURRENT_LIST_DIR}/..)
gtest_discover_tests(morvalt_allocation_tests DISCOVERY_TIMEOUT 60)
# Its operator delete frees what its operator new took from malloc; GCC
# cannot see that the two belong together once they are inlined.
target_compile_options(morvalt_allocation_tests PRIVATE
                       -Wno-mismatched-new-delete)
