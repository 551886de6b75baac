add_win_test(win_list_signature_test SOURCES ${WIN_TESTS_DIR}/list_signature_test.cpp)
add_win_test(win_list_reader_test SOURCES ${WIN_TESTS_DIR}/list_reader_test.cpp)
