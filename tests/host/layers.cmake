# The layer check refuses wrong includes planted in a scratch copy of the launcher.
add_test(NAME layer_check_refuses_wrong_includes COMMAND ${CMAKE_CURRENT_LIST_DIR}/layers_test.sh ${CMAKE_SOURCE_DIR})
