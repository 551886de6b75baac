# The archives are made at test time by the 7z command line (and, for names it refuses to
# store, by the fixture script itself); the Windows test finds them through drive Z:.
set(ARCHIVE_FIXTURES_DIR ${CMAKE_BINARY_DIR}/archive-fixtures)
add_test(NAME win_archive_fixtures COMMAND python3 ${WIN_TESTS_DIR}/fixtures/make_archive_fixtures.py
                                           ${ARCHIVE_FIXTURES_DIR})
set_tests_properties(win_archive_fixtures PROPERTIES FIXTURES_SETUP archive_fixtures LABELS windows)

add_win_test(win_archive_test SOURCES ${WIN_TESTS_DIR}/archive_test.cpp)
target_compile_definitions(win_archive_test PRIVATE ARCHIVE_FIXTURES_DIR="${ARCHIVE_FIXTURES_DIR}")
set_tests_properties(win_archive_test PROPERTIES FIXTURES_REQUIRED archive_fixtures)

# Contents of 1 GiB and over 4 GiB from archives of a few hundred kilobytes, made by the
# fixture script in seconds; what they unpack to is deleted by the test.
set(ARCHIVE_LARGE_DIR ${CMAKE_BINARY_DIR}/archive-large)
add_test(NAME win_archive_large_fixtures COMMAND python3 ${WIN_TESTS_DIR}/fixtures/make_archive_fixtures.py
                                                 ${ARCHIVE_LARGE_DIR} --large)
set_tests_properties(win_archive_large_fixtures PROPERTIES FIXTURES_SETUP archive_large_fixtures LABELS windows)
add_win_test(win_archive_large_test SOURCES ${WIN_TESTS_DIR}/archive_large_test.cpp LIBS psapi)
target_compile_definitions(win_archive_large_test PRIVATE ARCHIVE_LARGE_DIR="${ARCHIVE_LARGE_DIR}")
set_tests_properties(win_archive_large_test PROPERTIES FIXTURES_REQUIRED archive_large_fixtures)

# A disk of 12 MiB that fills up (tests/support/full_disk.sh; it needs root).
set(ARCHIVE_FULL_DISK ${CMAKE_BINARY_DIR}/archive-full-disk)
add_test(NAME win_archive_full_disk_mount
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/full_disk.sh start ${ARCHIVE_FULL_DISK})
add_test(NAME win_archive_full_disk_unmount
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/full_disk.sh stop ${ARCHIVE_FULL_DISK})
set_tests_properties(win_archive_full_disk_mount PROPERTIES FIXTURES_SETUP archive_full_disk LABELS windows)
set_tests_properties(win_archive_full_disk_unmount PROPERTIES FIXTURES_CLEANUP archive_full_disk LABELS windows)
target_compile_definitions(win_archive_test PRIVATE ARCHIVE_FULL_DISK="${ARCHIVE_FULL_DISK}")
set_tests_properties(win_archive_test PROPERTIES FIXTURES_REQUIRED "archive_fixtures;archive_full_disk")
