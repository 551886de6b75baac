# The operator's servers (nginx on the portal, download and statistics ports of the build),
# started once for the tests that need them.
include(${CMAKE_SOURCE_DIR}/tests/support/operator_site.cmake)

add_executable(win_self_update_stage WIN32 ${WIN_TESTS_DIR}/programs/SelfUpdateStage_win.cpp)
target_link_libraries(win_self_update_stage PRIVATE launcher)

add_test(NAME operator_site_start
         COMMAND python3 ${OPERATOR_SITE_SCRIPT} start --root ${OPERATOR_SITE_DIR} --launcher $<TARGET_FILE:LoginTarn>
                 --stage $<TARGET_FILE:win_self_update_stage> ${OPERATOR_SITE_PORTS})
add_test(NAME operator_site_stop COMMAND python3 ${OPERATOR_SITE_SCRIPT} stop --root ${OPERATOR_SITE_DIR})
set_tests_properties(operator_site_start PROPERTIES FIXTURES_SETUP operator_site LABELS "windows")
# The site's TLS servers carry certificates of the tests' own authority, trusted by this
# build's prefix only.
add_executable(win_trust_test_authority ${WIN_TESTS_DIR}/programs/TrustTestAuthority_win.cpp
                                        ${WIN_TESTS_DIR}/support/TestFiles_win.cpp)
target_include_directories(win_trust_test_authority PRIVATE ${WIN_TESTS_DIR}/support)
target_link_libraries(win_trust_test_authority PRIVATE launcher crypt32)
add_test(NAME operator_site_trust COMMAND win_trust_test_authority Z:${OPERATOR_SITE_DIR}/tls/ca.pem)
set_tests_properties(operator_site_trust PROPERTIES FIXTURES_SETUP operator_site DEPENDS operator_site_start
                                                    LABELS "windows")
set_tests_properties(operator_site_stop PROPERTIES FIXTURES_CLEANUP operator_site LABELS "windows")

# Tests that use the site: add them with DEPENDS as needed, then require the fixture.
function(require_operator_site name)
  target_compile_definitions(${name} PRIVATE OPERATOR_SITE_DIR="${OPERATOR_SITE_DIR}")
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED operator_site)
endfunction()

add_win_test(win_statistics_test SOURCES ${WIN_TESTS_DIR}/statistics_test.cpp
             ${WIN_TESTS_DIR}/support/UpdateTestSupport_win.cpp)
require_operator_site(win_statistics_test)

add_win_test(win_self_update_test SOURCES ${WIN_TESTS_DIR}/self_update_test.cpp
             ${WIN_TESTS_DIR}/support/UpdateTestSupport_win.cpp DEPENDS win_self_update_stage win_idle_process)
require_operator_site(win_self_update_test)

add_win_test(win_client_update_test SOURCES ${WIN_TESTS_DIR}/client_update_test.cpp ${WIN_TESTS_DIR}/record_test.cpp
             ${WIN_TESTS_DIR}/support/UpdateTestSupport_win.cpp ${WIN_TESTS_DIR}/support/DownloadRecorder_win.cpp
             DEPENDS win_idle_process)
require_operator_site(win_client_update_test)
