# Reader for check_exports.cmake: the names of every defined dynamic symbol
# of an ELF shared object, whatever its type, from `nm -D --defined-only`
# (TOOL is nm). A data object or a helper leaking out counts as much as a
# missing function.
execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
  COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
  list(APPEND exported ${name})
endforeach()
