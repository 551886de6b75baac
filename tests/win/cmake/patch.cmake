# Patch packages made at test time by the host build's publishing tool; the Windows test
# finds them through drive Z:.
set(PATCH_FIXTURES_DIR ${CMAKE_BINARY_DIR}/patch-fixtures)
add_test(NAME win_patch_fixtures COMMAND python3 ${WIN_TESTS_DIR}/fixtures/make_patch_fixtures.py apply
                                         ${LOGINTARN_PUBLISH_TOOL} ${PATCH_FIXTURES_DIR})
set_tests_properties(win_patch_fixtures PROPERTIES FIXTURES_SETUP patch_fixtures LABELS windows)

add_win_test(win_patch_test SOURCES ${WIN_TESTS_DIR}/patch_apply_test.cpp)
target_compile_definitions(win_patch_test PRIVATE PATCH_FIXTURES_DIR="${PATCH_FIXTURES_DIR}")
set_tests_properties(win_patch_test PROPERTIES FIXTURES_REQUIRED patch_fixtures)

# A 512 MiB pack patched with the largest segments and windows the launcher accepts; the
# fixture takes about half a minute and a gigabyte of the build folder.
set(PATCH_LARGE_DIR ${CMAKE_BINARY_DIR}/patch-large)
add_test(NAME win_patch_large_fixtures COMMAND python3 ${WIN_TESTS_DIR}/fixtures/make_patch_fixtures.py large
                                               ${LOGINTARN_PUBLISH_TOOL} ${PATCH_LARGE_DIR})
set_tests_properties(win_patch_large_fixtures PROPERTIES FIXTURES_SETUP patch_large_fixtures LABELS windows)
add_win_test(win_patch_large_test SOURCES ${WIN_TESTS_DIR}/patch_large_test.cpp
             ${WIN_TESTS_DIR}/support/AddressSpace_win.cpp)
target_compile_definitions(win_patch_large_test PRIVATE PATCH_LARGE_DIR="${PATCH_LARGE_DIR}")
set_tests_properties(win_patch_large_test PROPERTIES FIXTURES_REQUIRED patch_large_fixtures)
