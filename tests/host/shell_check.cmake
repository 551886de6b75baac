# Every shell script passes shellcheck at warning level, and the check refuses what it should.
add_test(NAME shell_scripts_pass_shellcheck COMMAND ${CMAKE_SOURCE_DIR}/tools/check-shell.sh ${CMAKE_SOURCE_DIR})
add_test(NAME shell_check_refuses_warnings COMMAND ${CMAKE_CURRENT_LIST_DIR}/shell_check_test.sh ${CMAKE_SOURCE_DIR})
