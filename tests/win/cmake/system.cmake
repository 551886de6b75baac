add_win_test(win_install_location_test SOURCES ${WIN_TESTS_DIR}/install_location_test.cpp)

# Copied by the process-control test under the names it looks for.
add_executable(win_idle_process WIN32 ${WIN_TESTS_DIR}/programs/IdleProcess_win.cpp)
add_win_test(win_process_control_test SOURCES ${WIN_TESTS_DIR}/process_control_test.cpp DEPENDS win_idle_process)
add_win_test(win_shortcuts_test SOURCES ${WIN_TESTS_DIR}/shortcuts_test.cpp
             ${WIN_TESTS_DIR}/support/ImportStandIn_win.cpp DEPENDS win_idle_process)

# The traces of the launcher's silent failures, read from the debugger output.
add_win_test(win_traces_test SOURCES ${WIN_TESTS_DIR}/traces_test.cpp
             ${WIN_TESTS_DIR}/support/ImportStandIn_win.cpp)
