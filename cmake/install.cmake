# What clients build against: the header, the library (on Windows faxapi.dll, its import
# libraries for GNU and MSVC linkers and the export list), a pkg-config file and a CMake package
# giving faxapi::faxapi.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FAXAPI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/faxapi)

install(TARGETS faxapi EXPORT faxapi-targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/faxapi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${FAXAPI_EXPORT_LIST} ${FAXAPI_MSVC_IMPORT_LIBRARY}
          DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
  # The stand-in platform the library runs over, found beside it.
  install(TARGETS winapi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(faxapi PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(EXPORT faxapi-targets NAMESPACE faxapi:: DESTINATION ${FAXAPI_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/faxapi-config.cmake.in
  ${PROJECT_BINARY_DIR}/faxapi-config.cmake INSTALL_DESTINATION ${FAXAPI_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/faxapi-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/faxapi-config.cmake
              ${PROJECT_BINARY_DIR}/faxapi-config-version.cmake
        DESTINATION ${FAXAPI_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/faxapi.pc.in ${PROJECT_BINARY_DIR}/faxapi.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/faxapi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
