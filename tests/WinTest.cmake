# The host build's publishing tool: tests that need packages, lists or patches made as the
# operator makes them run it, so a host build is made first. tools/test.sh names the one it
# has just built; by default it is the host preset's build beside this one.
get_filename_component(sibling_host_build ${CMAKE_BINARY_DIR}/../host ABSOLUTE)
set(LOGINTARN_PUBLISH_TOOL ${sibling_host_build}/bin/tarnpublish CACHE FILEPATH "The host build's publishing tool")

# The Windows tests: the tests at the top, their shared helpers in support/, the helper
# programs they start in programs/, fixture makers in fixtures/, one cmake piece per area in cmake/.
set(WIN_TESTS_DIR ${CMAKE_SOURCE_DIR}/tests/win)

# add_win_test(name SOURCES ... [LIBS ...] [RESOURCES] [DEPENDS ...] [LABELS ...])
# One test program per area, run whole by ctest under Wine.
function(add_win_test name)
  cmake_parse_arguments(T "RESOURCES" "" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  set(srcs ${T_SOURCES} ${WIN_TESTS_DIR}/support/TestFiles_win.cpp ${WIN_TESTS_DIR}/support/RootFixture_win.cpp
           ${WIN_TESTS_DIR}/support/DebugOutput_win.cpp ${WIN_TESTS_DIR}/support/FileTree_win.cpp)
  if(T_RESOURCES)
    list(APPEND srcs $<TARGET_OBJECTS:logintarn_resources>)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_LIBS} launcher gmock gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${WIN_TESTS_DIR}/support)
  target_compile_definitions(${name} PRIVATE TESTS_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests" TESTS_BUILD_DIR="${CMAKE_BINARY_DIR}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES LABELS "windows;${T_LABELS}")
endfunction()

file(GLOB WIN_TEST_PIECES CONFIGURE_DEPENDS ${WIN_TESTS_DIR}/cmake/*.cmake)
foreach(piece IN LISTS WIN_TEST_PIECES)
  include(${piece})
endforeach()
