# The operator's public key for signed update lists, compiled into the launcher. A launcher
# built with one acts only on lists signed with its private half; one built with NONE takes
# lists as they come. Test and demo builds take NONE unasked; the release build
# (LOGINTARN_REQUIRE_LIST_KEY_CHOICE) must be told which. The header is regenerated whenever
# the key file changes (the file is a configure dependency).
include(${CMAKE_CURRENT_LIST_DIR}/ListKeyCheck.cmake)

set(LOGINTARN_LIST_ROOT "" CACHE STRING
    "Root file of signed update lists (as 'tarnpublish root init' writes it: SITE/root/1), in place of LOGINTARN_LIST_KEY")
set(LOGINTARN_LIST_KEY "" CACHE STRING
    "ECDSA P-256 public key file (PEM, as 'tarnpublish keygen' or 'openssl ec -pubout' write it) that update lists must be signed with, or NONE")
option(LOGINTARN_REQUIRE_LIST_KEY_CHOICE "Stop unless LOGINTARN_LIST_KEY names a key file or NONE" OFF)

set(_list_key_pem "")
if(LOGINTARN_LIST_KEY STREQUAL "" AND LOGINTARN_LIST_ROOT STREQUAL "" AND LOGINTARN_REQUIRE_LIST_KEY_CHOICE)
  message(FATAL_ERROR "LOGINTARN_LIST_KEY: a release launcher needs a choice. Give the operator's root "
                      "(-DLOGINTARN_LIST_ROOT=SITE/root/1, see the README's signed updates) or public key "
                      "(-DLOGINTARN_LIST_KEY=/path/to/list-key.pub.pem), or -DLOGINTARN_LIST_KEY=NONE for a "
                      "launcher that takes update lists unsigned.")
elseif(LOGINTARN_LIST_KEY STREQUAL "NONE")
  if(LOGINTARN_REQUIRE_LIST_KEY_CHOICE)
    message(WARNING "LOGINTARN_LIST_KEY=NONE: this launcher acts on any update list its download server, or anyone "
                    "between it and the player, hands out, unsigned.")
  endif()
elseif(NOT LOGINTARN_LIST_KEY STREQUAL "")
  get_filename_component(_list_key_file "${LOGINTARN_LIST_KEY}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  logintarn_read_list_key("${_list_key_file}" _list_key_pem _list_key_error)
  if(NOT _list_key_error STREQUAL "")
    message(FATAL_ERROR "LOGINTARN_LIST_KEY: ${_list_key_file}: ${_list_key_error}. A launcher built with it would "
                        "refuse every update list, its own updates included.")
  endif()
  # The launcher's system refuses a point off the curve at its first list; openssl can tell
  # now.
  find_program(LOGINTARN_OPENSSL openssl)
  if(LOGINTARN_OPENSSL)
    execute_process(COMMAND ${LOGINTARN_OPENSSL} pkey -pubin -in "${_list_key_file}" -pubcheck -noout
                    RESULT_VARIABLE _list_key_check OUTPUT_QUIET ERROR_QUIET)
    if(NOT _list_key_check EQUAL 0)
      message(FATAL_ERROR "LOGINTARN_LIST_KEY: ${_list_key_file}: its point is not on the P-256 curve. A launcher "
                          "built with it would refuse every update list, its own updates included.")
    endif()
  else()
    message(WARNING "LOGINTARN_LIST_KEY: openssl not found, so the key's point was not checked against the curve")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_list_key_file}")
  string(REPLACE "\n" "\\n" _list_key_pem "${_list_key_pem}")
  message(STATUS "Update lists must be signed with the key in ${_list_key_file}")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ListKey.h
     CONTENT "#pragma once\n\n// Generated from LOGINTARN_LIST_KEY; empty when the launcher is built without a key.\nconstexpr char kListKeyPem[] = \"@_list_key_pem@\";\n"
     @ONLY)
