# The game client of bench/update_bench.sh (run by hand, never by the test command): notes
# when the launcher started it.
add_executable(update_bench_client WIN32 ${CMAKE_CURRENT_LIST_DIR}/update_client_win.cpp)
set_target_properties(update_bench_client PROPERTIES OUTPUT_NAME Client RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-client)
