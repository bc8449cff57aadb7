# Installs the build into a fresh prefix and builds the example client outside the tree against
# it: once through the CMake package, once with the pkg-config file's flags.
# On Windows the MSVC import library must import every name of the export list.
# cmake -DBUILD=... -DSOURCE=... -DWORK=... -DCC=... [-DTOOLCHAIN=...]
#       [-DWINDOWS=ON -DNM=... -DEXPORT_LIST=...] -P install_test.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${output}")
  endif()
  set(run_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})

set(expected include/faxapi.h lib/pkgconfig/faxapi.pc lib/cmake/faxapi/faxapi-config.cmake)
if(WINDOWS)
  list(APPEND expected bin/faxapi.dll lib/libfaxapi.dll.a lib/faxapi.lib lib/faxapi.def)
else()
  list(APPEND expected lib/libfaxapi.so lib/libwinapi.so)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed package lacks ${file}")
  endif()
endforeach()

if(WINDOWS)
  run(${NM} ${prefix}/lib/faxapi.lib)
  file(STRINGS ${EXPORT_LIST} lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]+@[0-9]+")
  set(missing "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[A-Za-z_][A-Za-z0-9_]*" name "${line}")
    if(NOT run_output MATCHES "[ \t]I __imp_${name}\n")
      list(APPEND missing ${name})
    endif()
  endforeach()
  list(LENGTH lines count)
  if(missing OR count EQUAL 0)
    message(FATAL_ERROR "faxapi.lib does not import ${missing} (of ${count} exports)")
  endif()
  message(STATUS "faxapi.lib imports the ${count} exports of the list")
endif()

set(toolchain_args "")
if(TOOLCHAIN)
  set(toolchain_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE}/tests/install/client -B ${WORK}/client ${toolchain_args}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_ROOT_PATH=${prefix}
    -DFAXAPI_CLIENT_SOURCE=${SOURCE}/examples/client.c)
run(${CMAKE_COMMAND} --build ${WORK}/client)

run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig
    pkg-config --cflags --libs faxapi)
separate_arguments(flags UNIX_COMMAND "${run_output}")
run(${CC} ${SOURCE}/examples/client.c ${flags} -o ${WORK}/client-pkg-config)
message(STATUS "the example client builds against the installed package")
