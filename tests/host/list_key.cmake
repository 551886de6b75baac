target_compile_definitions(host_tests PRIVATE CMAKE_COMMAND_PATH="${CMAKE_COMMAND}")
# Configures of the release preset into scratch folders: what it says of missing, NONE and
# unusable keys and roots (a root's check builds a small native program each time).
add_test(NAME list_key_configure COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/list_key_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(list_key_configure PROPERTIES TIMEOUT 420)
