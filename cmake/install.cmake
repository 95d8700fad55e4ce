# What `cmake --install` puts into the prefix for hosts of the library: the
# shared library (the DLL and its import library on Windows), the header, a
# CMake package with the target tunex::tunex, and tunex.pc. Every file is
# relocatable: paths are relative to where it lands.
include(CMakePackageConfigHelpers)

set(TUNEX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tunex)

install(TARGETS tunex EXPORT tunexTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tunex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

install(EXPORT tunexTargets NAMESPACE tunex:: DESTINATION ${TUNEX_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tunexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tunexConfig.cmake INSTALL_DESTINATION ${TUNEX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tunexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tunexConfig.cmake ${PROJECT_BINARY_DIR}/tunexConfigVersion.cmake
  DESTINATION ${TUNEX_INSTALL_CMAKEDIR})

set(TUNEX_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TUNEX_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${TUNEX_PKGCONFIGDIR}
  ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TUNEX_PC_TO_PREFIX "${TUNEX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tunex.pc.in ${PROJECT_BINARY_DIR}/tunex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tunex.pc DESTINATION ${TUNEX_PKGCONFIGDIR})
