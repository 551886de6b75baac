add_win_test(win_browser_host_test SOURCES ${WIN_TESTS_DIR}/browser_host_test.cpp)
