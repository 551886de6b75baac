target_link_libraries(host_tests PRIVATE publish_core)
add_test(NAME publish_tool COMMAND ${CMAKE_CURRENT_LIST_DIR}/publish_test.sh $<TARGET_FILE:tarnpublish>)
set_tests_properties(publish_tool PROPERTIES TIMEOUT 120)
add_test(NAME patch_release COMMAND ${CMAKE_CURRENT_LIST_DIR}/patch_release_test.sh $<TARGET_FILE:tarnpublish>)
set_tests_properties(patch_release PROPERTIES TIMEOUT 120)
add_test(NAME check_mirrors COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_mirrors_test.sh $<TARGET_FILE:tarnpublish>
                                    ${CMAKE_SOURCE_DIR})
set_tests_properties(check_mirrors PROPERTIES TIMEOUT 120)
