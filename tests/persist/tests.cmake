# The persistence layer's tests, for the POSIX and the Windows build alike;
# files named *_posix_test.cc are left out of the Windows build.
set(MORVALT_PERSIST_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/persist_test_util.cc
  ${CMAKE_CURRENT_LIST_DIR}/header_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/body_text_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/scramble_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_image_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_check_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/salvage_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/save_open_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/bounded_read_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/body_reader_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/inflate_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/incremental_save_test.cc
)

# The rest is the POSIX build's own.
if(WIN32)
  return()
endif()

# The allocation tests replace the global operator new; in a binary of their
# own that cannot blunt the sanitizers' checks on every other test.
morvalt_add_gtest(morvalt_allocation_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/allocation_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/persist_test_util.cc
  LABELS allocation
  LINK morvalt_objects)
# Its operator delete frees what its operator new took from malloc; GCC
# cannot see that the two belong together once they are inlined.
target_compile_options(morvalt_allocation_tests PRIVATE
                       -Wno-mismatched-new-delete)

# Each export with each of its allocations failing in turn, and an open
# under a limit on the address space. Its own operator new, as above.
morvalt_add_gtest(morvalt_alloc_failure_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/alloc_failure_test.cc
          ${PROJECT_SOURCE_DIR}/tests/api/api_fixture.cc
  LABELS allocation
  LINK morvalt_objects ZLIB::ZLIB)
target_compile_options(morvalt_alloc_failure_tests PRIVATE
                       -Wno-mismatched-new-delete)
