# Patch packages made at test time by the host build's publishing tool; the Windows test
# finds them through drive Z:.
set(PATCH_FIXTURES_DIR ${CMAKE_BINARY_DIR}/patch-fixtures)
add_test(NAME win_patch_fixtures COMMAND ${CMAKE_CURRENT_LIST_DIR}/make_patch_fixtures.sh ${LOGINTARN_PUBLISH_TOOL}
                                         ${PATCH_FIXTURES_DIR})
set_tests_properties(win_patch_fixtures PROPERTIES FIXTURES_SETUP patch_fixtures LABELS windows)

add_win_test(win_patch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/patch_apply_test.cpp)
target_compile_definitions(win_patch_test PRIVATE PATCH_FIXTURES_DIR="${PATCH_FIXTURES_DIR}")
set_tests_properties(win_patch_test PROPERTIES FIXTURES_REQUIRED patch_fixtures)
