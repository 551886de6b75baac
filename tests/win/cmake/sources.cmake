# Many sources: mirrors, caching edges and the player's own folder of packages, with the queue
# and with the launcher whole.
include(${CMAKE_SOURCE_DIR}/tests/support/operator_site.cmake)
# Caching edges (tests/support/caching_edge.sh): squid in front of the operator site's nginx,
# one fresh (with the download tests' server behind it for cut bodies), one that keeps serving
# what it cached first.
string(REGEX MATCH "[0-9]+$" site_downloads_port "${LOGINTARN_DOWNLOAD_SERVER}")
set(CACHING_EDGE_DIR ${CMAKE_BINARY_DIR}/caching-edge)
set(STALE_EDGE_DIR ${CMAKE_BINARY_DIR}/stale-edge)
add_test(NAME caching_edge_start COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/caching_edge.sh start ${CACHING_EDGE_DIR}
                                         ${site_downloads_port} ${CMAKE_BINARY_DIR}/http_test_server)
add_test(NAME stale_edge_start COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/caching_edge.sh start ${STALE_EDGE_DIR}
                                       ${site_downloads_port} - stale)
add_test(NAME caching_edge_stop COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/caching_edge.sh stop ${CACHING_EDGE_DIR})
add_test(NAME stale_edge_stop COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/caching_edge.sh stop ${STALE_EDGE_DIR})
# An edge stands in front of the site's nginx: it starts after it.
set_tests_properties(caching_edge_start stale_edge_start PROPERTIES FIXTURES_SETUP caching_edge
                                                                    FIXTURES_REQUIRED "operator_site;download_server"
                                                                    LABELS windows)
set_tests_properties(caching_edge_stop stale_edge_stop PROPERTIES FIXTURES_CLEANUP caching_edge LABELS windows)

# The mirrored packages in the site's folder (fixtures/make_mirror_fixtures.py): four of 24 MiB.
add_test(NAME win_mirror_fixtures COMMAND python3 ${WIN_TESTS_DIR}/fixtures/make_mirror_fixtures.py ${OPERATOR_SITE_DIR} 24)
set_tests_properties(win_mirror_fixtures PROPERTIES FIXTURES_SETUP mirror_packages FIXTURES_REQUIRED operator_site
                                                    LABELS windows)

add_win_test(win_sources_test
  SOURCES ${WIN_TESTS_DIR}/sources_test.cpp ${WIN_TESTS_DIR}/integration_sources_test.cpp
          ${WIN_TESTS_DIR}/support/SourcesSupport_win.cpp ${WIN_TESTS_DIR}/support/LauncherUnderTest_win.cpp
          ${WIN_TESTS_DIR}/support/ListSigning_win.cpp ${WIN_TESTS_DIR}/support/UpdateTestSupport_win.cpp
          ${WIN_TESTS_DIR}/support/DownloadRecorder_win.cpp
  RESOURCES DEPENDS client_stand_in)
target_compile_definitions(win_sources_test PRIVATE HTTP_TEST_SERVER_DIR="${CMAKE_BINARY_DIR}/http_test_server"
                                                    CACHING_EDGE_DIR="${CACHING_EDGE_DIR}"
                                                    STALE_EDGE_DIR="${STALE_EDGE_DIR}")
# The site fixture is declared by update.cmake, which is read after this file.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL require_operator_site win_sources_test)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL set_tests_properties win_sources_test PROPERTIES
               FIXTURES_REQUIRED "operator_site;download_server;caching_edge;mirror_packages")
