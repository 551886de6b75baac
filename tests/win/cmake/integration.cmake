# The launcher window driven whole, in process: its message loop, download queue, page host
# and statistics sender against the operator site, with the client stand-in as Client.exe.
add_executable(win_message_poker WIN32 ${WIN_TESTS_DIR}/programs/MessagePoker_win.cpp)
add_executable(win_post_message WIN32 ${WIN_TESTS_DIR}/programs/PostMessage_win.cpp)
add_win_test(win_integration_test
  SOURCES ${WIN_TESTS_DIR}/integration_login_test.cpp ${WIN_TESTS_DIR}/integration_update_test.cpp
          ${WIN_TESTS_DIR}/integration_flow_test.cpp
          ${WIN_TESTS_DIR}/integration_statistics_test.cpp ${WIN_TESTS_DIR}/integration_progress_test.cpp
          ${WIN_TESTS_DIR}/integration_verified_test.cpp ${WIN_TESTS_DIR}/integration_patch_test.cpp
          ${WIN_TESTS_DIR}/support/LauncherUnderTest_win.cpp ${WIN_TESTS_DIR}/support/ListSigning_win.cpp
          ${WIN_TESTS_DIR}/support/UpdateTestSupport_win.cpp ${WIN_TESTS_DIR}/support/DownloadRecorder_win.cpp
  RESOURCES DEPENDS client_stand_in win_message_poker win_post_message)
# The download tests' own server, for answers the operator site cannot give (a list cut short).
target_compile_definitions(win_integration_test PRIVATE HTTP_TEST_SERVER_DIR="${CMAKE_BINARY_DIR}/http_test_server")
# The site fixture is declared by update.cmake, which is read after this file.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL require_operator_site win_integration_test)
# The same window against a plain list (no hashes, no key): a program of its own, since its
# 300 MiB launcher package alone takes a while.
add_win_test(win_plain_list_test
  SOURCES ${WIN_TESTS_DIR}/integration_plain_list_test.cpp
          ${WIN_TESTS_DIR}/support/LauncherUnderTest_win.cpp ${WIN_TESTS_DIR}/support/ListSigning_win.cpp
          ${WIN_TESTS_DIR}/support/UpdateTestSupport_win.cpp ${WIN_TESTS_DIR}/support/DownloadRecorder_win.cpp
  RESOURCES DEPENDS client_stand_in)
target_compile_definitions(win_plain_list_test PRIVATE HTTP_TEST_SERVER_DIR="${CMAKE_BINARY_DIR}/http_test_server")
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL require_operator_site win_plain_list_test)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL set_tests_properties win_plain_list_test PROPERTIES
               FIXTURES_REQUIRED "operator_site;download_server")
# A small drive D: for the full-disk test (tests/support/full_disk.sh).
set(FULL_DISK_DIR ${CMAKE_BINARY_DIR}/full_disk)
add_test(NAME full_disk_start COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/full_disk.sh start ${FULL_DISK_DIR}
                                      ${CMAKE_BINARY_DIR}/wineprefix)
add_test(NAME full_disk_stop COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/full_disk.sh stop ${FULL_DISK_DIR}
                                     ${CMAKE_BINARY_DIR}/wineprefix)
target_compile_definitions(win_integration_test PRIVATE FULL_DISK_DIR="${FULL_DISK_DIR}")
set_tests_properties(full_disk_start PROPERTIES FIXTURES_SETUP full_disk LABELS "windows")
set_tests_properties(full_disk_stop PROPERTIES FIXTURES_CLEANUP full_disk LABELS "windows")
# A game directory whose Data folder is on drive O: (tests/support/other_drive.sh).
set(OTHER_DRIVE_DIR ${CMAKE_BINARY_DIR}/other_drive)
set(OTHER_DRIVE_GAME ${CMAKE_BINARY_DIR}/other-drive-game)
target_compile_definitions(win_integration_test PRIVATE OTHER_DRIVE_GAME="${OTHER_DRIVE_GAME}"
                                                        OTHER_DRIVE_DIR="${OTHER_DRIVE_DIR}")
add_test(NAME other_drive_start COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/other_drive.sh start
                                        ${CMAKE_BINARY_DIR}/wineprefix ${OTHER_DRIVE_DIR} ${OTHER_DRIVE_GAME})
add_test(NAME other_drive_stop COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/other_drive.sh stop
                                       ${CMAKE_BINARY_DIR}/wineprefix ${OTHER_DRIVE_DIR} ${OTHER_DRIVE_GAME})
set_tests_properties(other_drive_start PROPERTIES FIXTURES_SETUP other_drive LABELS "windows")
set_tests_properties(other_drive_stop PROPERTIES FIXTURES_CLEANUP other_drive LABELS "windows")
# Three tags of a client folder with their full and patch packages, made by the host build's
# publishing tool (make_patch_fixtures.py road).
set(PATCH_ROAD_DIR ${CMAKE_BINARY_DIR}/patch-road)
add_test(NAME win_patch_road_fixtures COMMAND python3 ${WIN_TESTS_DIR}/fixtures/make_patch_fixtures.py road
                                              ${LOGINTARN_PUBLISH_TOOL} ${PATCH_ROAD_DIR})
set_tests_properties(win_patch_road_fixtures PROPERTIES FIXTURES_SETUP patch_road LABELS windows)
target_compile_definitions(win_integration_test PRIVATE PATCH_ROAD_DIR="${PATCH_ROAD_DIR}"
                                                        ARCHIVE_FIXTURES_DIR="${ARCHIVE_FIXTURES_DIR}")
# After the site's own requirement (deferred above), which would replace this one.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL set_tests_properties win_integration_test PROPERTIES
               FIXTURES_REQUIRED "operator_site;full_disk;other_drive;download_server;patch_road;archive_fixtures")

# The same road with a launcher that trusts the tests' root of three keys: a program of its own,
# as its roots and rotations take their own time.
add_win_test(win_root_road_test
  SOURCES ${WIN_TESTS_DIR}/integration_root_test.cpp ${WIN_TESTS_DIR}/support/LauncherUnderTest_win.cpp
          ${WIN_TESTS_DIR}/support/ListSigning_win.cpp ${WIN_TESTS_DIR}/support/UpdateTestSupport_win.cpp
          ${WIN_TESTS_DIR}/support/DownloadRecorder_win.cpp
  RESOURCES DEPENDS client_stand_in win_message_poker win_post_message)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL require_operator_site win_root_road_test)
