# The editor's UI tests: MorvaltEdit.exe started on fixtures and driven by
# messages, under Wine in a virtual desktop, with screenshots of its main
# window and dialogs left in the build folder (tests/editor/shots).
# Included from tests/windows/tests.cmake after its Wine prefix.

if(NOT TARGET morvalt_editor)
  return()
endif()

morvalt_add_gtest(morvalt_editor_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/editor_ui_test.cc
  LABELS windows editor
  LINK morvalt_objects comctl32
  NO_TEST)
target_compile_definitions(morvalt_editor_ui_tests PRIVATE MORVALT_BUILDING)
target_include_directories(morvalt_editor_ui_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools)
# Beside MorvaltEdit.exe, where the tests look for it.
set_target_properties(morvalt_editor_ui_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:morvalt_editor>)
target_link_options(morvalt_editor_ui_tests PRIVATE -static)
add_dependencies(morvalt_editor_ui_tests morvalt_editor)

if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME morvalt_editor_ui_tests
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_ui_tests.sh
      ${CMAKE_CROSSCOMPILING_EMULATOR}
      $<TARGET_FILE:morvalt_editor_ui_tests>
      ${CMAKE_CURRENT_BINARY_DIR}/editor-shots)
  set_tests_properties(morvalt_editor_ui_tests PROPERTIES
    LABELS "windows;editor"
    ENVIRONMENT "${MORVALT_WINE_ENVIRONMENT}"
    FIXTURES_REQUIRED morvalt_wine_prefix
    TIMEOUT 120)
endif()
