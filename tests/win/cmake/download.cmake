# The download tests fetch from a test HTTP server of our own, started once for the run.
set(DOWNLOAD_TEST_SERVER_DIR ${CMAKE_BINARY_DIR}/http_test_server)
add_test(NAME download_server_start
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/http_test_server.sh start ${DOWNLOAD_TEST_SERVER_DIR})
add_test(NAME download_server_stop
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/http_test_server.sh stop ${DOWNLOAD_TEST_SERVER_DIR})
set_tests_properties(download_server_start PROPERTIES FIXTURES_SETUP download_server)
set_tests_properties(download_server_stop PROPERTIES FIXTURES_CLEANUP download_server)

add_win_test(win_download_test SOURCES ${WIN_TESTS_DIR}/download_test.cpp
             ${WIN_TESTS_DIR}/download_connections_test.cpp ${WIN_TESTS_DIR}/list_fetch_test.cpp
             ${WIN_TESTS_DIR}/part_hasher_test.cpp
             ${WIN_TESTS_DIR}/support/ListSigning_win.cpp
             ${WIN_TESTS_DIR}/support/DownloadRecorder_win.cpp)
target_compile_definitions(win_download_test PRIVATE HTTP_TEST_SERVER_DIR="${DOWNLOAD_TEST_SERVER_DIR}")
set_tests_properties(win_download_test PROPERTIES FIXTURES_REQUIRED download_server)

# The endless list in a process of its own: a connection an earlier test of the program left
# to the same server with unread bytes would keep the refused list's connection from being
# told apart, and its close would then read on.
set(ENDLESS_LIST_TEST DownloadTest.AnEndlessListCostsTheServerNoMoreThanItsBudget)
set_tests_properties(win_download_test PROPERTIES ENVIRONMENT "GTEST_FILTER=-${ENDLESS_LIST_TEST}")
add_test(NAME win_download_endless_list_test COMMAND win_download_test --gtest_color=no
                                                     --gtest_filter=${ENDLESS_LIST_TEST})
set_tests_properties(win_download_endless_list_test PROPERTIES FIXTURES_REQUIRED download_server LABELS windows)
