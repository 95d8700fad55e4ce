# Run with -P: checks that the DLL exports, by their plain names, exactly the
# functions of the public header that the library defines, and nothing else.
# Takes DLL, LIBRARY (the same objects as a static library), HEADER, OBJDUMP
# and NM.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
# Brackets would keep CMake from splitting lists: take the names out first.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]*\n)*" table "${dump}")
string(REGEX REPLACE "\t\\[ *[0-9]+\\] ([^\n]*)\n" "\\1;" table "${table}")
string(REPLACE "[Ordinal/Name Pointer] Table\n" "" exported "${table}")
list(FILTER exported EXCLUDE REGEX "^$")

execute_process(COMMAND ${NM} -g --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
  COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL " T _TUNEX_[A-Za-z0-9_]+" defined "${symbols}")
list(TRANSFORM defined REPLACE "^ T _" "")

file(READ ${HEADER} header)
string(REGEX MATCHALL "TUNEX_API[^;(]*[ *]TUNEX_[A-Za-z0-9_]+\\(" declared "${header}")
list(TRANSFORM declared REPLACE "^.*[ *](TUNEX_[A-Za-z0-9_]+)\\($" "\\1")

foreach(name IN LISTS exported)
  if(NOT name IN_LIST declared)
    message(SEND_ERROR "exported but not a function of the header: ${name}")
  endif()
endforeach()
foreach(name IN LISTS defined)
  if(name IN_LIST declared AND NOT name IN_LIST exported)
    message(SEND_ERROR "defined but not exported: ${name}")
  endif()
endforeach()
list(LENGTH exported count)
message(STATUS "${count} functions exported")
