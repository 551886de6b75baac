# Run by hand through bench/download_bench.sh, never by the test command.
add_executable(download_bench ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/QueueRun_win.cpp)
target_link_libraries(download_bench PRIVATE launcher)

add_executable(wininet_floor ${CMAKE_CURRENT_LIST_DIR}/wininet_floor.cpp)
target_link_libraries(wininet_floor PRIVATE launcher wininet)

# Run by hand through bench/mirrors_bench.sh.
add_executable(mirrors_bench ${CMAKE_CURRENT_LIST_DIR}/mirrors_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/QueueRun_win.cpp)
target_link_libraries(mirrors_bench PRIVATE launcher)
