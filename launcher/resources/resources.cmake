# One list address per download server, separated by ";" (held apart from the list of lines
# below, where a ";" would split the line).
set(_list_addresses)
foreach(server IN LISTS LOGINTARN_DOWNLOADS)
  list(APPEND _list_addresses "${server}/UpdataAll/Updata_Brannock/list.txt")
endforeach()
list(JOIN _list_addresses "@SEMICOLON@" _list_addresses)
# The embedded default settings: eleven key=value lines, CR LF between them, no byte-order
# mark and no break after the last. Written with file(WRITE) so no carriage return is lost,
# and copied over the used one only when it changed, so a reconfigure with the same
# endpoints rebuilds nothing while other endpoints rebuild the resources.
set(_lines
  "LoginUrl=${LOGINTARN_PORTAL}/client/index/gid/42?pos="
  "HomeUrl=${LOGINTARN_PORTAL}/tarn"
  "ForumUrl=${LOGINTARN_FORUM}/forum-166-1.html"
  "ServiceUrl=${LOGINTARN_PORTAL}/kefu"
  "PayUrl0=${LOGINTARN_PORTAL}/orders/index/gid/42"
  "PayUrl1=${LOGINTARN_PORTAL}/orders/index/gid/42?sid=%s&uid=%s"
  "UpdateListUrl=${_list_addresses}"
  "AntiAddictionUrl=${LOGINTARN_PORTAL}/users/realname/flg/5"
  "RunDir=BrannockZorvath"
  "Shortcut=Brannock-Zorvath"
  "ForceUseIE=1")
list(JOIN _lines "\r\n" _defaults)
string(REPLACE "@SEMICOLON@" ";" _defaults "${_defaults}")
set(LOGINTARN_DEFAULTS_FILE ${CMAKE_BINARY_DIR}/generated/LoginTarnDefaults.txt)
file(WRITE ${LOGINTARN_DEFAULTS_FILE}.new "${_defaults}")
file(COPY_FILE ${LOGINTARN_DEFAULTS_FILE}.new ${LOGINTARN_DEFAULTS_FILE} ONLY_IF_DIFFERENT)
set(LOGINTARN_ART_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB LOGINTARN_ART CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.lzma86 ${CMAKE_CURRENT_LIST_DIR}/*.bmp
     ${CMAKE_CURRENT_LIST_DIR}/*.jpg)
configure_file(${CMAKE_CURRENT_LIST_DIR}/LoginTarn.rc ${CMAKE_BINARY_DIR}/generated/LoginTarn.rc @ONLY)

# The resource compiler reports only included headers as dependencies, not the files that
# resources name: every such file is listed here, the generated settings text among them.
add_library(logintarn_resources OBJECT ${CMAKE_BINARY_DIR}/generated/LoginTarn.rc)
target_include_directories(logintarn_resources PRIVATE ${CMAKE_SOURCE_DIR})
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/LoginTarn.rc PROPERTIES
  OBJECT_DEPENDS "${LOGINTARN_ART};${CMAKE_CURRENT_LIST_DIR}/LoginTarn.ico;${CMAKE_CURRENT_LIST_DIR}/LoginTarn.manifest;${CMAKE_CURRENT_LIST_DIR}/LoginTarn.rc;${LOGINTARN_DEFAULTS_FILE};${CMAKE_SOURCE_DIR}/launcher/base/ResourceIds.h")
