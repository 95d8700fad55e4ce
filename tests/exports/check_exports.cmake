# Run with -P: fails unless the shared library exports exactly the functions
# that the public header declares, and the header declares all 34 of them.
# Takes HEADER, LIBRARY, TOOL (the binary tool READER runs) and READER: a
# script, one per object format, that sets `exported` to the names LIBRARY
# exports.
cmake_minimum_required(VERSION 3.25)
set(expected_count 34)

file(READ ${HEADER} header)
string(REGEX MATCHALL "TUNEX_API[^;(]*[ *]TUNEX_[A-Za-z0-9_]+\\(" declared "${header}")
list(TRANSFORM declared REPLACE "^.*[ *](TUNEX_[A-Za-z0-9_]+)\\($" "\\1")
list(REMOVE_DUPLICATES declared)
list(LENGTH declared declared_count)
if(NOT declared_count EQUAL expected_count)
  message(FATAL_ERROR "${HEADER} declares ${declared_count} functions, not ${expected_count}")
endif()

set(exported)
include(${READER})

set(wrong)
foreach(name IN LISTS exported)
  if(NOT name IN_LIST declared)
    list(APPEND wrong "exported but not declared: ${name}")
  endif()
endforeach()
foreach(name IN LISTS declared)
  if(NOT name IN_LIST exported)
    list(APPEND wrong "declared but not exported: ${name}")
  endif()
endforeach()
if(wrong)
  list(JOIN wrong "\n" report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "${LIBRARY} exports the ${expected_count} functions of the header")
