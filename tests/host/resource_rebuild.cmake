# Reconfiguring with other endpoints rebuilds the launcher's resources (cross-compiled, in a
# build folder of the test's own).
add_test(NAME resources_follow_the_endpoints
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/resource_rebuild.sh ${CMAKE_BINARY_DIR}/resource-rebuild ${CMAKE_SOURCE_DIR}
                 ${LOGINTARN_DEPS})
set_tests_properties(resources_follow_the_endpoints PROPERTIES TIMEOUT 120)
