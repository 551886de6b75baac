target_link_libraries(host_tests PRIVATE publish_core)
add_test(NAME publish_tool COMMAND ${CMAKE_CURRENT_LIST_DIR}/publish_test.sh $<TARGET_FILE:tarnpublish>)
set_tests_properties(publish_tool PROPERTIES TIMEOUT 120)
