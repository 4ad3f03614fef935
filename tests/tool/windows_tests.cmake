# The tool's tests against the real morvalt.exe under Wine: the same
# sources as the POSIX build (tests.cmake) less its *_posix_test.cc files,
# with the Windows runner (tool_runner_windows.cc), as one Wine process
# that starts morvalt.exe for each run. Included from
# tests/windows/tests.cmake after its Wine prefix and environment.

if(NOT TARGET morvalt_tool)
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/tests.cmake)
set(tool_sources ${MORVALT_TOOL_TESTS})
list(FILTER tool_sources EXCLUDE REGEX "_posix_test\\.cc$")
add_executable(morvalt_windows_tool_tests
  ${CMAKE_CURRENT_LIST_DIR}/tool_runner_windows.cc
  ${CMAKE_CURRENT_LIST_DIR}/tool_fixtures.cc
  ${tool_sources}
  ${CMAKE_CURRENT_LIST_DIR}/tool_windows_test.cc)
target_compile_definitions(morvalt_windows_tool_tests PRIVATE
  MORVALT_TOOL_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
target_include_directories(morvalt_windows_tool_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(morvalt_windows_tool_tests PRIVATE
  morvalt_tool_lib morvalt_test_support morvalt_warnings GTest::gtest_main
  version)
# Beside morvalt.exe, where the runner looks for it.
set_target_properties(morvalt_windows_tool_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:morvalt_tool>)
target_link_options(morvalt_windows_tool_tests PRIVATE -static)
add_dependencies(morvalt_windows_tool_tests morvalt_tool)

if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME morvalt_windows_tool_tests COMMAND morvalt_windows_tool_tests)
  set_tests_properties(morvalt_windows_tool_tests PROPERTIES
    ENVIRONMENT "${MORVALT_WINE_ENVIRONMENT}"
    FIXTURES_REQUIRED morvalt_wine_prefix
    TIMEOUT 900)
endif()
