# Run with -P: fails unless the DLL exports, by their plain names, exactly the
# functions that the public header declares. Takes DLL, HEADER and OBJDUMP.
cmake_minimum_required(VERSION 3.25)

file(READ ${HEADER} header)
string(REGEX MATCHALL "TUNEX_API[^;(]*[ *]TUNEX_[A-Za-z0-9_]+\\(" declared "${header}")
list(TRANSFORM declared REPLACE "^.*[ *](TUNEX_[A-Za-z0-9_]+)\\($" "\\1")

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
# Brackets would keep CMake from splitting lists: take the names out first.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]*\n)*" table "${dump}")
string(REGEX REPLACE "\t\\[ *[0-9]+\\] ([^\n]*)\n" "\\1;" table "${table}")
string(REPLACE "[Ordinal/Name Pointer] Table\n" "" exported "${table}")
list(FILTER exported EXCLUDE REGEX "^$")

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
list(LENGTH exported count)
message(STATUS "${DLL} exports the ${count} functions of the header")
