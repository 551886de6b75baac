# cmake -DKEY=<file> -P tests/support/list_key_check.cmake
# Says how configure judges the form of a LOGINTARN_LIST_KEY file: "accepted", or
# "refused: <why>".
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ListKeyCheck.cmake)
logintarn_read_list_key("${KEY}" pem error)
if(error STREQUAL "")
  message("accepted")
else()
  message("refused: ${error}")
endif()
