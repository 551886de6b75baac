# A page stand-in launcher built with the test key, for the road of signed updates. Only
# the file that carries the key is compiled again, against a key header of its own; its
# object comes first, so the library's keyless copy is never pulled in. One more link
# instead of a second Windows build folder keeps the test run short.
set(SIGNED_TEST_KEY ${CMAKE_SOURCE_DIR}/tests/fixtures/signing/test_site_key.pub.pem)
file(READ ${SIGNED_TEST_KEY} _signed_test_pem)
string(REPLACE "\r" "" _signed_test_pem "${_signed_test_pem}")
string(STRIP "${_signed_test_pem}" _signed_test_pem)
string(REPLACE "\n" "\\n" _signed_test_pem "${_signed_test_pem}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SIGNED_TEST_KEY})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/test-list-key/ListKey.h
     CONTENT "#pragma once\n\n// The tests' list key (tests/fixtures/signing).\nconstexpr char kListKeyPem[] = \"${_signed_test_pem}\";\n")

add_executable(LoginTarnSignedPlayer WIN32 ${CMAKE_SOURCE_DIR}/launcher/update/list/BuiltInListKey.cpp
               ${CMAKE_SOURCE_DIR}/demo/PlayerMain_win.cpp ${CMAKE_SOURCE_DIR}/demo/PagePlayer_win.cpp
               $<TARGET_OBJECTS:logintarn_resources>)
target_include_directories(LoginTarnSignedPlayer BEFORE PRIVATE ${CMAKE_BINARY_DIR}/generated/test-list-key)
target_link_libraries(LoginTarnSignedPlayer PRIVATE launcher)
set_target_properties(LoginTarnSignedPlayer PROPERTIES OUTPUT_NAME LoginTarn RUNTIME_OUTPUT_DIRECTORY
                                                       ${CMAKE_BINARY_DIR}/signed-player)


# Twelve launcher runs under Wine against the operator site: about three and a half minutes.
include(${CMAKE_SOURCE_DIR}/tests/support/operator_site.cmake)
add_test(NAME process_signed_updates COMMAND ${CMAKE_CURRENT_LIST_DIR}/signed_updates.sh ${CMAKE_BINARY_DIR}
                                             ${CMAKE_SOURCE_DIR} ${LOGINTARN_PUBLISH_TOOL})
set_tests_properties(process_signed_updates PROPERTIES LABELS "windows;process" FIXTURES_REQUIRED operator_site
                                                       DEPENDS process_endtoend TIMEOUT 600)
