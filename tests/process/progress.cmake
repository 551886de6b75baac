# Launchers closed in the middle of an update and started again, as processes of their own.
add_executable(process_progress_test ${CMAKE_CURRENT_LIST_DIR}/progress_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess_win.cpp ${CMAKE_SOURCE_DIR}/tests/win/support/UpdateTestSupport_win.cpp
               ${CMAKE_SOURCE_DIR}/tests/win/support/TestFiles_win.cpp)
target_link_libraries(process_progress_test PRIVATE launcher gtest_main)
target_include_directories(process_progress_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/win/support ${CMAKE_SOURCE_DIR}/tests/process
                                                         ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(process_progress_test LoginTarnPlayer client_stand_in)
include(${CMAKE_SOURCE_DIR}/tests/support/operator_site.cmake)
target_compile_definitions(process_progress_test PRIVATE OPERATOR_SITE_DIR="${OPERATOR_SITE_DIR}")
add_test(NAME process_progress
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/progress.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:process_progress_test>
                 ${CMAKE_SOURCE_DIR})
set_tests_properties(process_progress PROPERTIES LABELS "windows;process" FIXTURES_REQUIRED operator_site TIMEOUT 600)
