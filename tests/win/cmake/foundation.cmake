add_win_test(win_settings_test SOURCES ${WIN_TESTS_DIR}/settings_test.cpp RESOURCES)
add_win_test(win_winlib_test SOURCES ${WIN_TESTS_DIR}/winlib_test.cpp)
add_win_test(win_machine_services_test SOURCES ${WIN_TESTS_DIR}/machine_services_test.cpp DEPENDS fake_command)
add_win_test(win_launcher_messages_test SOURCES ${WIN_TESTS_DIR}/launcher_messages_test.cpp RESOURCES)
