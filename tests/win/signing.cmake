add_win_test(win_list_signature_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_signature_test.cpp)
add_win_test(win_list_reader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_reader_test.cpp)
