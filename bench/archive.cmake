# The extraction benchmark's Windows half; bench/archive_bench.sh builds and runs it by hand.
add_executable(archive_bench ${CMAKE_CURRENT_LIST_DIR}/archive_bench_win.cpp)
target_link_libraries(archive_bench PRIVATE launcher psapi)

# What Wine itself needs to make the small-file case's tree; the same script prints it.
add_executable(file_floor_bench ${CMAKE_CURRENT_LIST_DIR}/file_floor_bench_win.cpp)
target_link_options(file_floor_bench PRIVATE -municode)
