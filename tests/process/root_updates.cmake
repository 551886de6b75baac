# A page stand-in launcher built with the tests' root of three keys (tests/fixtures/signing/
# root/1), for the road of roots.
set(TEST_LIST_ROOT ${CMAKE_SOURCE_DIR}/tests/fixtures/signing/root/1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TEST_LIST_ROOT})
logintarn_write_list_root(${TEST_LIST_ROOT} ${CMAKE_BINARY_DIR}/generated/test-list-root/ListRoot.h)

include(${CMAKE_SOURCE_DIR}/tests/support/site_roads.cmake)
add_page_player(LoginTarnRootPlayer ${CMAKE_BINARY_DIR}/root-player
                ${CMAKE_SOURCE_DIR}/launcher/update/list/BuiltInListRoot.cpp ${CMAKE_BINARY_DIR}/generated/test-list-root)

# Three launcher runs under Wine against the operator site: about a minute.
add_site_road(process_root_updates root_updates.sh process_signed_updates 480)
