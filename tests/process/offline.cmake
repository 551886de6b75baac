# The launcher started without an Internet connection, in a network of its own.
add_executable(process_offline_test ${CMAKE_CURRENT_LIST_DIR}/offline_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/LauncherProcess_win.cpp ${CMAKE_SOURCE_DIR}/tests/win/support/TestFiles_win.cpp)
target_link_libraries(process_offline_test PRIVATE launcher gtest_main)
target_include_directories(process_offline_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/win/support ${CMAKE_SOURCE_DIR}/tests/process
                                                        ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(process_offline_test LoginTarn)
add_test(NAME process_offline
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/offline.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:LoginTarn>
                 $<TARGET_FILE:process_offline_test> ${CMAKE_SOURCE_DIR})
set_tests_properties(process_offline PROPERTIES LABELS "windows;process" TIMEOUT 120 SKIP_RETURN_CODE 77)
