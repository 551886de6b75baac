# The operator's root of trust for signed update lists, compiled into the launcher: the root
# file `tarnpublish root init` wrote (DIR/root/1, or a later root of the same chain). A
# launcher built with one follows the chain of roots the download server publishes beside
# the list and acts only on lists a threshold of the newest root's keys signed. Configure
# reads the file with the launcher's own rules (a small native program built from the same
# sources) and stops, saying why, at anything the launcher would refuse.

# (LOGINTARN_LIST_ROOT itself is declared with LOGINTARN_LIST_KEY: a release build needs one of them.)

# The sources the launcher reads a root with: the checker is built from exactly these.
set(LOGINTARN_ROOT_RULE_SOURCES
    ${CMAKE_SOURCE_DIR}/launcher/update/list/RootFile.cpp ${CMAKE_SOURCE_DIR}/launcher/update/list/SignatureLines.cpp
    ${CMAKE_SOURCE_DIR}/launcher/update/list/SignatureFormats.cpp ${CMAKE_SOURCE_DIR}/launcher/update/list/P256Point.cpp
    ${CMAKE_SOURCE_DIR}/launcher/update/list/ListVerification.cpp
    ${CMAKE_SOURCE_DIR}/launcher/update/list/UpdateListText.cpp ${CMAKE_SOURCE_DIR}/launcher/base/KeyValueLines.cpp)

# Writes <header> carrying the bytes of <file> (none when <file> is empty) as the launcher's
# built-in root.
function(logintarn_write_list_root file header)
  set(bytes "0")
  set(size 0)
  if(NOT file STREQUAL "")
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  endif()
  file(CONFIGURE OUTPUT "${header}"
       CONTENT "#pragma once\n\n// Generated from LOGINTARN_LIST_ROOT; empty when the launcher is built without a root.\nconstexpr unsigned char kListRootBytes[] = {${bytes}};\nconstexpr unsigned kListRootSize = ${size};\n"
       @ONLY)
endfunction()

# Reads <file> as the launcher would; sets <result-var> to the checker's line ("accepted
# VERSION THRESHOLD KEYS EXPIRES current|expired" or "refused: WHY").
function(logintarn_check_list_root file result_var)
  find_program(LOGINTARN_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LOGINTARN_HOST_CXX)
    message(FATAL_ERROR "LOGINTARN_LIST_ROOT: no native C++ compiler (c++, g++ or clang++) to read the root with "
                        "the launcher's rules at configure time")
  endif()
  set(checker ${CMAKE_BINARY_DIR}/root-check/root_check)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/root-check)
  execute_process(COMMAND ${LOGINTARN_HOST_CXX} -std=c++17 -O1 -I${CMAKE_SOURCE_DIR}
                          ${CMAKE_SOURCE_DIR}/tools/root_check.cpp ${LOGINTARN_ROOT_RULE_SOURCES} -o ${checker}
                  RESULT_VARIABLE built ERROR_VARIABLE build_error OUTPUT_QUIET)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "LOGINTARN_LIST_ROOT: the root checker did not build: ${build_error}")
  endif()
  string(TIMESTAMP today "%Y-%m-%d" UTC)
  execute_process(COMMAND ${checker} "${file}" ${today} OUTPUT_VARIABLE line OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${result_var} "${line}" PARENT_SCOPE)
endfunction()

set(_list_root_file "")
if(NOT LOGINTARN_LIST_ROOT STREQUAL "")
  if(NOT LOGINTARN_LIST_KEY STREQUAL "")
    message(FATAL_ERROR "LOGINTARN_LIST_ROOT and LOGINTARN_LIST_KEY: give one of them. A root replaces the one "
                        "key (a launcher built with a key trusts that key alone).")
  endif()
  get_filename_component(_list_root_file "${LOGINTARN_LIST_ROOT}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  if(NOT EXISTS "${_list_root_file}" OR IS_DIRECTORY "${_list_root_file}")
    message(FATAL_ERROR "LOGINTARN_LIST_ROOT: ${_list_root_file}: no such file (tarnpublish root init writes "
                        "SITE/root/1)")
  endif()
  logintarn_check_list_root("${_list_root_file}" _list_root_check)
  if(NOT _list_root_check MATCHES "^accepted ([0-9]+) ([0-9]+) ([0-9]+) ([0-9-]+) (current|expired)$")
    string(REGEX REPLACE "^refused: " "" _why "${_list_root_check}")
    message(FATAL_ERROR "LOGINTARN_LIST_ROOT: ${_list_root_file}: ${_why}. A launcher built with it would refuse "
                        "every update list, its own updates included.")
  endif()
  if(CMAKE_MATCH_5 STREQUAL "expired")
    message(WARNING "LOGINTARN_LIST_ROOT: ${_list_root_file} expired on ${CMAKE_MATCH_4}: a launcher built with "
                    "it takes lists only once the server serves a newer root of its chain.")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_list_root_file}")
  message(STATUS "Update lists must be signed by ${CMAKE_MATCH_2} of the ${CMAKE_MATCH_3} keys of root "
                 "${CMAKE_MATCH_1} in ${_list_root_file} (or of a newer root of its chain)")
endif()
logintarn_write_list_root("${_list_root_file}" ${CMAKE_BINARY_DIR}/generated/ListRoot.h)
