# The operator's public key for signed update lists, compiled into the launcher. Empty: no
# key, lists are taken as they come. The header is regenerated whenever the key file
# changes (the file is a configure dependency).
set(LOGINTARN_LIST_KEY "" CACHE FILEPATH "ECDSA P-256 public key (PEM, as 'openssl ec -pubout' writes it) that update lists must be signed with")

set(_list_key_pem "")
if(LOGINTARN_LIST_KEY)
  if(NOT EXISTS "${LOGINTARN_LIST_KEY}")
    message(FATAL_ERROR "LOGINTARN_LIST_KEY: no file ${LOGINTARN_LIST_KEY}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${LOGINTARN_LIST_KEY}")
  file(READ "${LOGINTARN_LIST_KEY}" _list_key_pem)
  if(NOT _list_key_pem MATCHES "-----BEGIN PUBLIC KEY-----[A-Za-z0-9+/=\r\n]+-----END PUBLIC KEY-----")
    message(FATAL_ERROR "LOGINTARN_LIST_KEY: ${LOGINTARN_LIST_KEY} holds no PEM \"PUBLIC KEY\" block")
  endif()
  string(REGEX MATCH "-----BEGIN PUBLIC KEY-----[A-Za-z0-9+/=\r\n]+-----END PUBLIC KEY-----" _list_key_pem "${_list_key_pem}")
  string(REPLACE "\r" "" _list_key_pem "${_list_key_pem}")
  string(REPLACE "\n" "\\n" _list_key_pem "${_list_key_pem}")
  message(STATUS "Update lists must be signed with the key in ${LOGINTARN_LIST_KEY}")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ListKey.h
     CONTENT "#pragma once\n\n// Generated from LOGINTARN_LIST_KEY; empty when the launcher is built without a key.\nconstexpr char kListKeyPem[] = \"@_list_key_pem@\";\n"
     @ONLY)
