# The tool's test sources, for the POSIX and the Windows build alike
# (tests/windows/tests.cmake runs them against morvalt.exe under Wine);
# files named *_posix_test.cc are left out of the Windows build. The
# configurations built from lists of records (support/cfg_fixture.cc) need
# the library's objects, which the tool's library links.
set(MORVALT_TOOL_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/../support/cfg_fixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/code_page_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/ini_form_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/ini_wild_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/ini_dialects_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/import_merge_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/golden_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/round_trip_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/commands_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/errors_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/exit_status_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/password_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/inspect_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/batch_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/salvage_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/hostile_input_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/messages_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/looking_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/habits_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/input_limit_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/special_files_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/outputs_posix_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/links_posix_test.cc
)
