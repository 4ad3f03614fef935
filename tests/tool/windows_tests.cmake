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
morvalt_add_gtest(morvalt_windows_tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_runner_windows.cc
          ${CMAKE_CURRENT_LIST_DIR}/tool_fixtures.cc
          ${tool_sources}
          ${CMAKE_CURRENT_LIST_DIR}/tool_windows_test.cc
  LABELS windows tool
  LINK morvalt_tool_lib version)
target_compile_definitions(morvalt_windows_tool_tests PRIVATE
  MORVALT_TOOL_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
target_include_directories(morvalt_windows_tool_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/tests)
# Beside morvalt.exe, where the runner looks for it.
set_target_properties(morvalt_windows_tool_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:morvalt_tool>)
target_link_options(morvalt_windows_tool_tests PRIVATE -static)
add_dependencies(morvalt_windows_tool_tests morvalt_tool)

if(CMAKE_CROSSCOMPILING_EMULATOR)
  set_tests_properties(morvalt_windows_tool_tests PROPERTIES
    ENVIRONMENT "${MORVALT_WINE_ENVIRONMENT}"
    FIXTURES_REQUIRED morvalt_wine_prefix
    TIMEOUT 900)
endif()
