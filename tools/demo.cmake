# The tool at work on a sample configuration it creates: values and memos,
# show, export to JSON, import into a new file, check, and a password. Run by the
# run_tool_demo target as
#   cmake -DTOOL=path/to/morvalt -DWORK_DIR=folder -P demo.cmake

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Prints the command as a shell would show it, runs it in WORK_DIR and stops
# at the first failure.
function(morvalt)
  cmake_parse_arguments(PARSE_ARGV 0 run "" "OUTPUT_FILE" "")
  set(shown "morvalt")
  foreach(arg IN LISTS run_UNPARSED_ARGUMENTS)
    if(arg MATCHES "[ \"]")
      string(APPEND shown " \"${arg}\"")
    else()
      string(APPEND shown " ${arg}")
    endif()
  endforeach()
  set(redirect)
  if(run_OUTPUT_FILE)
    string(APPEND shown " > ${run_OUTPUT_FILE}")
    set(redirect OUTPUT_FILE ${WORK_DIR}/${run_OUTPUT_FILE})
  endif()
  message("$ ${shown}")
  execute_process(COMMAND ${TOOL} ${run_UNPARSED_ARGUMENTS}
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status
                  ${redirect})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "exit status ${status}")
  endif()
endfunction()

message("In ${WORK_DIR}:")
morvalt(set desk.cfg Main Title "Front desk")
morvalt(set desk.cfg Main Port 8080 --int)
morvalt(set desk.cfg View Width 1024 --int)
morvalt(set desk.cfg View Caption "Café – open")
morvalt(memo desk.cfg --set "Settings of the front desk")
morvalt(memo desk.cfg Main --set "Connection")
morvalt(memo desk.cfg Main Port --set "TCP port of the server")
morvalt(show desk.cfg --color never)
morvalt(get desk.cfg main PORT --int)
morvalt(export desk.cfg OUTPUT_FILE desk.json)
file(READ ${WORK_DIR}/desk.json json)
message("${json}")
morvalt(import copy.cfg --input desk.json)
morvalt(check copy.cfg)
morvalt(export copy.cfg --format ini)
file(WRITE ${WORK_DIR}/password.txt "s3cret\n")
morvalt(passwd copy.cfg --new-password-file password.txt)
morvalt(info copy.cfg --password-file password.txt)
