# The operator's publishing tool is a host program.
include(${CMAKE_SOURCE_DIR}/publish/publish.cmake)

enable_testing()
if(LOGINTARN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB HOST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/*.cpp)
  add_executable(host_tests ${HOST_TEST_SOURCES})
  target_link_libraries(host_tests PRIVATE launcher_portable lzma_encoder GTest::gtest_main)
  target_compile_definitions(host_tests PRIVATE TESTS_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests")
  gtest_discover_tests(host_tests DISCOVERY_TIMEOUT 60)
  add_test(NAME portable_files_stay_portable COMMAND ${CMAKE_SOURCE_DIR}/tools/check-portable.sh ${CMAKE_SOURCE_DIR})
  add_test(NAME includes_run_one_way COMMAND ${CMAKE_SOURCE_DIR}/tools/check-layers.sh ${CMAKE_SOURCE_DIR})
  add_test(NAME sources_are_formatted COMMAND ${CMAKE_SOURCE_DIR}/tools/check-format.sh ${CMAKE_SOURCE_DIR})
  file(GLOB HOST_EXTRA CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/*.cmake)
  foreach(f IN LISTS HOST_EXTRA)
    include(${f})
  endforeach()
endif()

# Build-time tool: packs the skin and progress-track images into their LZMA86 resources.
add_executable(pack_lzma86 ${CMAKE_SOURCE_DIR}/tools/pack_lzma86.cpp)
target_link_libraries(pack_lzma86 PRIVATE lzma_encoder)
