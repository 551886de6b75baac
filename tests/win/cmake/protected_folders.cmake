# The launcher's own folders against links in their place, and a staging ledger naming other
# places; the links are made by tests/support/linked_folders.sh. Read after archive.cmake and
# patch.cmake, whose fixtures it unpacks.
set(LINKED_FOLDERS_DIR ${CMAKE_BINARY_DIR}/linked-folders)
add_test(NAME linked_folders_start COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/linked_folders.sh start
                                           ${CMAKE_BINARY_DIR}/wineprefix ${LINKED_FOLDERS_DIR})
add_test(NAME linked_folders_stop COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/linked_folders.sh stop
                                          ${CMAKE_BINARY_DIR}/wineprefix ${LINKED_FOLDERS_DIR})
set_tests_properties(linked_folders_start PROPERTIES FIXTURES_SETUP linked_folders LABELS windows)
set_tests_properties(linked_folders_stop PROPERTIES FIXTURES_CLEANUP linked_folders LABELS windows)
add_win_test(win_protected_folders_test SOURCES ${WIN_TESTS_DIR}/protected_folders_test.cpp)
target_compile_definitions(win_protected_folders_test PRIVATE LINKED_FOLDERS_DIR="${LINKED_FOLDERS_DIR}"
                                                              ARCHIVE_FIXTURES_DIR="${ARCHIVE_FIXTURES_DIR}"
                                                              PATCH_FIXTURES_DIR="${PATCH_FIXTURES_DIR}")
set_tests_properties(win_protected_folders_test PROPERTIES FIXTURES_REQUIRED
                                                           "linked_folders;archive_fixtures;patch_fixtures")
