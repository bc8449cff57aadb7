# The fixed parameter strings of the job-code translator, settings of the build: the stored-value
# pair (job-code values and the stored device settings) and the pair of the cached login password,
# which must match what the cache's writer used. Each pair is one ASCII text of 1 to 8 bytes and
# one of 1 to 7. They go into a generated header only, masked, and are never printed.
set(FAXAPI_STORED_VALUE_PAIR_FIRST "tolvaSV8" CACHE STRING
    "First parameter string of the stored-value pair (1 to 8 ASCII bytes)")
set(FAXAPI_STORED_VALUE_PAIR_SECOND "fxStore" CACHE STRING
    "Second parameter string of the stored-value pair (1 to 7 ASCII bytes)")
set(FAXAPI_CACHED_PASSWORD_PAIR_FIRST "tolvaAU8" CACHE STRING
    "First parameter string of the cached-password pair (1 to 8 ASCII bytes)")
set(FAXAPI_CACHED_PASSWORD_PAIR_SECOND "fxCache" CACHE STRING
    "Second parameter string of the cached-password pair (1 to 7 ASCII bytes)")

# The text of the cache variable as a C initialiser list, each byte XOR its mask
# (0xA5 + 31 * index, modulo 256); fails naming the variable, never its value.
function(faxapi_masked_bytes variable max out)
  set(text "${${variable}}")
  string(LENGTH "${text}" length)
  if(length EQUAL 0 OR length GREATER max)
    message(FATAL_ERROR "${variable} must be 1 to ${max} ASCII bytes")
  endif()
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" hex_length)
  set(bytes "")
  set(index 0)
  set(offset 0)
  while(offset LESS hex_length)
    string(SUBSTRING "${hex}" ${offset} 2 digits)
    math(EXPR byte "0x${digits}")
    if(byte GREATER_EQUAL 128)
      message(FATAL_ERROR "${variable} must be 1 to ${max} ASCII bytes")
    endif()
    math(EXPR masked "${byte} ^ ((165 + 31 * ${index}) % 256)" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND bytes "${masked}")
    math(EXPR index "${index} + 1")
    math(EXPR offset "${offset} + 2")
  endwhile()
  list(JOIN bytes ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Writes dir/jobcode/translator_pairs_data.h.
function(faxapi_write_translator_pairs dir)
  faxapi_masked_bytes(FAXAPI_STORED_VALUE_PAIR_FIRST 8 stored_first)
  faxapi_masked_bytes(FAXAPI_STORED_VALUE_PAIR_SECOND 7 stored_second)
  faxapi_masked_bytes(FAXAPI_CACHED_PASSWORD_PAIR_FIRST 8 password_first)
  faxapi_masked_bytes(FAXAPI_CACHED_PASSWORD_PAIR_SECOND 7 password_second)
  file(CONFIGURE OUTPUT ${dir}/jobcode/translator_pairs_data.h CONTENT [[
// Made by the build from its translator-pair settings; see cmake/TranslatorPairs.cmake.
#pragma once

namespace faxapi::translator_pairs {

inline constexpr unsigned char kStoredValueFirst[] = {@stored_first@};
inline constexpr unsigned char kStoredValueSecond[] = {@stored_second@};
inline constexpr unsigned char kCachedPasswordFirst[] = {@password_first@};
inline constexpr unsigned char kCachedPasswordSecond[] = {@password_second@};

}  // namespace faxapi::translator_pairs
]] @ONLY)
endfunction()
