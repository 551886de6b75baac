# The delta benchmark's Windows half; bench/delta_bench.sh builds and runs it by hand.
add_executable(patch_bench ${CMAKE_CURRENT_LIST_DIR}/patch_bench_win.cpp ${CMAKE_SOURCE_DIR}/tests/win/support/AddressSpace_win.cpp)
target_link_libraries(patch_bench PRIVATE launcher psapi)
