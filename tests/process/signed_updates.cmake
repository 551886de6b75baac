# A page stand-in launcher built with the test key, for the road of signed updates.
set(SIGNED_TEST_KEY ${CMAKE_SOURCE_DIR}/tests/fixtures/signing/test_site_key.pub.pem)
file(READ ${SIGNED_TEST_KEY} _signed_test_pem)
string(REPLACE "\r" "" _signed_test_pem "${_signed_test_pem}")
string(STRIP "${_signed_test_pem}" _signed_test_pem)
string(REPLACE "\n" "\\n" _signed_test_pem "${_signed_test_pem}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SIGNED_TEST_KEY})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/test-list-key/ListKey.h
     CONTENT "#pragma once\n\n// The tests' list key (tests/fixtures/signing).\nconstexpr char kListKeyPem[] = \"${_signed_test_pem}\";\n")

include(${CMAKE_SOURCE_DIR}/tests/support/site_roads.cmake)
add_page_player(LoginTarnSignedPlayer ${CMAKE_BINARY_DIR}/signed-player
                ${CMAKE_SOURCE_DIR}/launcher/update/list/BuiltInListKey.cpp ${CMAKE_BINARY_DIR}/generated/test-list-key)

# Ten launcher runs under Wine against the operator site: about three minutes.
add_site_road(process_signed_updates signed_updates.sh process_endtoend 480)
