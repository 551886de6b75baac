# A page stand-in launcher built with the tests' root of three keys (tests/fixtures/signing/
# root/1), for the road of roots: only the file that carries the root is compiled again,
# against a root header of its own, as the signed player does with its key.
set(TEST_LIST_ROOT ${CMAKE_SOURCE_DIR}/tests/fixtures/signing/root/1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TEST_LIST_ROOT})
logintarn_write_list_root(${TEST_LIST_ROOT} ${CMAKE_BINARY_DIR}/generated/test-list-root/ListRoot.h)

add_executable(LoginTarnRootPlayer WIN32 ${CMAKE_SOURCE_DIR}/launcher/update/list/BuiltInListRoot.cpp
               ${CMAKE_SOURCE_DIR}/demo/PlayerMain_win.cpp ${CMAKE_SOURCE_DIR}/demo/PagePlayer_win.cpp
               $<TARGET_OBJECTS:logintarn_resources>)
target_include_directories(LoginTarnRootPlayer BEFORE PRIVATE ${CMAKE_BINARY_DIR}/generated/test-list-root)
target_link_libraries(LoginTarnRootPlayer PRIVATE launcher_win)
set_target_properties(LoginTarnRootPlayer PROPERTIES OUTPUT_NAME LoginTarn RUNTIME_OUTPUT_DIRECTORY
                                                     ${CMAKE_BINARY_DIR}/root-player)

# Five launcher runs under Wine against the operator site.
include(${CMAKE_SOURCE_DIR}/tests/support/operator_site.cmake)
add_test(NAME process_root_updates COMMAND ${CMAKE_CURRENT_LIST_DIR}/root_updates.sh ${CMAKE_BINARY_DIR}
                                           ${CMAKE_SOURCE_DIR} ${LOGINTARN_PUBLISH_TOOL})
set_tests_properties(process_root_updates PROPERTIES LABELS "windows;process" FIXTURES_REQUIRED operator_site
                                                     DEPENDS process_signed_updates TIMEOUT 480)
