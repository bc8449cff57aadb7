# The Windows build's dependencies: zlib from mingw-w64's packages, JsonCpp, minizip and
# GoogleTest cross-built into FAXAPI_WINDOWS_DEPS, Boost's headers from the host.
set(FAXAPI_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built dependencies")
if(NOT FAXAPI_WINDOWS_DEPS)
  message(FATAL_ERROR "FAXAPI_WINDOWS_DEPS must name the cross-built dependencies (scripts/windows-build)")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${FAXAPI_WINDOWS_DEPS})

find_package(jsoncpp REQUIRED CONFIG)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED CONFIG)

find_library(FAXAPI_MINIZIP_LIBRARY minizip REQUIRED)
find_path(FAXAPI_MINIZIP_INCLUDE_DIR minizip/unzip.h REQUIRED)
add_library(PkgConfig::MINIZIP STATIC IMPORTED)
set_target_properties(PkgConfig::MINIZIP PROPERTIES
  IMPORTED_LOCATION ${FAXAPI_MINIZIP_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FAXAPI_MINIZIP_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

# Boost is headers only: the host's, as system headers, without the rest of /usr/include.
find_path(FAXAPI_BOOST_HEADERS boost/version.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH REQUIRED)
set(boost_include ${PROJECT_BINARY_DIR}/boost-headers)
file(MAKE_DIRECTORY ${boost_include})
file(CREATE_LINK ${FAXAPI_BOOST_HEADERS}/boost ${boost_include}/boost SYMBOLIC)
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${boost_include})

# The Windows libraries the system calls.
set(FAXAPI_WINDOWS_LIBRARIES winspool shlwapi shell32 ole32 oleaut32 propsys advapi32 user32 gdi32)

# Every binary carries its own C and C++ runtime: nothing beside it but the system's DLLs.
add_link_options(-static)
