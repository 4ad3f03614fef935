# Checks that a shared library defines exactly the symbols listed in a file,
# one demangled signature a line (# starts a comment line), and nothing else.
#
#   cmake -DNM=nm -DLIBRARY=libmorvalt.so -DEXPECTED=exports.txt \
#         -P check_exports.cmake

foreach(variable NM LIBRARY EXPECTED)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_exports.cmake needs -D${variable}=...")
  endif()
endforeach()

execute_process(
  COMMAND "${NM}" -D --defined-only -C "${LIBRARY}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# Each line is "address type name"; the name may hold spaces.
string(REPLACE "\n" ";" lines "${listing}")
set(defined "")
set(problems "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    list(APPEND problems "unreadable line from nm: ${line}")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(NOT type STREQUAL "T")
    list(APPEND problems "not a function in the text section (${type}): ${name}")
  endif()
  list(APPEND defined "${name}")
endforeach()

file(STRINGS "${EXPECTED}" listed)
set(expected "")
foreach(line IN LISTS listed)
  if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
    list(APPEND expected "${line}")
  endif()
endforeach()

set(duplicates "${defined}")
list(REMOVE_DUPLICATES defined)
list(LENGTH duplicates with_duplicates)
list(LENGTH defined without_duplicates)
if(NOT with_duplicates EQUAL without_duplicates)
  list(APPEND problems "a symbol is defined twice")
endif()

foreach(name IN LISTS expected)
  list(FIND defined "${name}" index)
  if(index EQUAL -1)
    list(APPEND problems "missing: ${name}")
  endif()
endforeach()
foreach(name IN LISTS defined)
  list(FIND expected "${name}" index)
  if(index EQUAL -1)
    list(APPEND problems "not in the list: ${name}")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " report)
  message(FATAL_ERROR "exported symbols of ${LIBRARY} differ:\n  ${report}")
endif()
list(LENGTH defined count)
message(STATUS "${count} exported symbols, as listed")
