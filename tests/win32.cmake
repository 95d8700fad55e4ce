# The Windows tests hold the system's name comparison against the Unicode
# case folding data and against our own folding, which the library builds
# for POSIX only: it is built in here under another name.
set(TUNEX_POSIX_CASE_FOLD ${PROJECT_SOURCE_DIR}/platform/case_fold_posix.cpp)
target_sources(platform_tests PRIVATE ${TUNEX_POSIX_CASE_FOLD})
set_source_files_properties(${TUNEX_POSIX_CASE_FOLD} PROPERTIES
  COMPILE_DEFINITIONS "names_equal_ignore_case=posix_names_equal_ignore_case;name_fold_hash=posix_name_fold_hash")

set(TUNEX_CASE_FOLDING /usr/share/unicode/CaseFolding.txt CACHE FILEPATH
  "CaseFolding.txt of Debian's unicode-data package")
set(hex4 "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]")
file(READ ${TUNEX_CASE_FOLDING} data)
string(REGEX MATCHALL "\n${hex4}; [CS]; ${hex4}" entries "${data}")
string(REGEX REPLACE "\n(${hex4}); [CS]; (${hex4});?" "{0x\\1, 0x\\2},\n" pairs "${entries}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/case_folding_pairs.inc
  CONTENT "// The BMP's simple case folding, from ${TUNEX_CASE_FOLDING}.\n${pairs}")
target_include_directories(platform_tests PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

# A C host linked against the DLL, built where the DLL is so Wine finds it.
add_executable(dll_host ${CMAKE_CURRENT_SOURCE_DIR}/dll/host.c)
target_link_libraries(dll_host PRIVATE tunex)
target_compile_options(dll_host PRIVATE ${TUNEX_WARNINGS})
set_target_properties(dll_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
add_test(NAME dll_host COMMAND dll_host)
list(APPEND TUNEX_TESTS dll_host)

if(CMAKE_CROSSCOMPILING_EMULATOR)
  # Wine's first start sets up its prefix, which takes long: do it once, with
  # room to spare, before the test programs, which keep the usual limit.
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 1200)
  set_tests_properties(${TUNEX_TESTS} PROPERTIES FIXTURES_REQUIRED wine_prefix)
endif()

# Hosts find the functions by their plain names, and must find no others.
add_test(NAME exports
  COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:tunex> -DTOOL=${CMAKE_OBJDUMP}
    -DREADER=${CMAKE_CURRENT_SOURCE_DIR}/exports/pe_exports.cmake
    -DHEADER=${PROJECT_SOURCE_DIR}/include/tunex.h
    -P ${CMAKE_CURRENT_SOURCE_DIR}/exports/check_exports.cmake)
