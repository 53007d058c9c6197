# The umbrella check of the image library, run as the CTest test
# "umbrella_check":
#
#   cmake -DZEL_LAYER_MANIFEST=<build>/zel_layers.cmake -DZEL_LIB_DIR=<zellib> \
#         -P scripts/check_umbrella.cmake
#
# <zel/zel.h> declares the whole public API. Every public header under
# <zellib>/include/zel/ must be reached from it, following #include lines
# (<zel/...> and "..." beside the including file) through public headers, or
# from one of the internal headers that zellib/CMakeLists.txt lists with
# zel_internal_header() (ZEL_INTERNAL_HEADERS in the manifest, "path=reason").
# A header reached from neither fails the check with a line naming it; so
# does an internal header that does not exist or has no reason.

cmake_minimum_required(VERSION 3.25)

if(NOT ZEL_LAYER_MANIFEST OR NOT ZEL_LIB_DIR)
  message(FATAL_ERROR "usage: cmake -DZEL_LAYER_MANIFEST=<file> -DZEL_LIB_DIR=<dir> -P check_umbrella.cmake")
endif()
include(${ZEL_LAYER_MANIFEST})
get_filename_component(ZEL_LIB_DIR "${ZEL_LIB_DIR}" ABSOLUTE)
set(_inc "${ZEL_LIB_DIR}/include")
set(_list_file "zellib/CMakeLists.txt")

set(_problems "")
macro(problem text)
  list(APPEND _problems "${text}")
endmacro()

# The roots: the umbrella and the internal headers.
set(_queue "zel/zel.h")
foreach(entry ${ZEL_INTERNAL_HEADERS})
  if(NOT entry MATCHES "^([^=]+)=(.*)$")
    problem("internal header entry '${entry}' is not 'path=reason' (${_list_file})")
    continue()
  endif()
  set(path "zel/${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" reason)
  if(NOT EXISTS "${_inc}/${path}")
    problem("zellib/include/${path}: listed as internal in ${_list_file} but does not exist")
  elseif(reason STREQUAL "")
    problem("zellib/include/${path}: listed as internal in ${_list_file} without a reason")
  else()
    list(APPEND _queue "${path}")
  endif()
endforeach()

# Everything reachable from the roots (paths relative to include/).
set(_reached "")
while(_queue)
  list(POP_FRONT _queue header)
  if(header IN_LIST _reached OR NOT EXISTS "${_inc}/${header}")
    continue()
  endif()
  list(APPEND _reached "${header}")
  get_filename_component(dir "${header}" DIRECTORY)
  file(STRINGS "${_inc}/${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(kind "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(name MATCHES "^zel/")
      list(APPEND _queue "${name}")
    elseif(kind STREQUAL "\"" AND EXISTS "${_inc}/${dir}/${name}")
      get_filename_component(target "${_inc}/${dir}/${name}" ABSOLUTE)
      file(RELATIVE_PATH target "${_inc}" "${target}")
      list(APPEND _queue "${target}")
    endif()
  endforeach()
endwhile()

file(GLOB_RECURSE _headers RELATIVE "${_inc}"
     "${_inc}/zel/*.h" "${_inc}/zel/*.hpp" "${_inc}/zel/*.inl")
list(SORT _headers)
foreach(header ${_headers})
  if(NOT header IN_LIST _reached)
    problem("zellib/include/${header}: public header reached neither from <zel/zel.h> nor from an internal header: include it in zellib/include/zel/zel.h or list it with zel_internal_header() in ${_list_file}")
  endif()
endforeach()

list(LENGTH _headers _count)
list(LENGTH _reached _reached_count)
if(_problems)
  list(LENGTH _problems n)
  foreach(p ${_problems})
    message("${p}")
  endforeach()
  message(FATAL_ERROR "umbrella check: ${n} problem(s) in ${_count} public headers")
endif()
message(STATUS "umbrella check: ${_count} public headers, all reached from <zel/zel.h> or an internal header")
