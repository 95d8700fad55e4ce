# Reader for check_exports.cmake: the names in a DLL's export table, from
# `objdump -p` (TOOL is objdump). It also fails unless the DLL loads only
# the system's DLLs: hosts ship it alone.
set(system_dlls KERNEL32.dll msvcrt.dll)
execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
# Brackets would keep CMake from splitting lists: take the names out first.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(\t\\[ *[0-9]+\\] [^\n]*\n)*" table "${dump}")
string(REGEX REPLACE "\t\\[ *[0-9]+\\] ([^\n]*)\n" "\\1;" table "${table}")
string(REPLACE "[Ordinal/Name Pointer] Table\n" "" exported "${table}")
list(FILTER exported EXCLUDE REGEX "^$")

string(REGEX MATCHALL "DLL Name: [^\n]+" imported "${dump}")
list(TRANSFORM imported REPLACE "^DLL Name: " "")
foreach(name IN LISTS imported)
  if(NOT name IN_LIST system_dlls)
    message(FATAL_ERROR "${LIBRARY} loads a DLL of its own: ${name}")
  endif()
endforeach()
