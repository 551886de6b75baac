# add_page_player(TARGET FOLDER TRUST_SOURCE HEADER_DIR): a page stand-in launcher (the demo's
# player) built as FOLDER/LoginTarn.exe, with TRUST_SOURCE (the one file that carries the
# built-in key or root) compiled again against the header in HEADER_DIR. That object comes
# first, so the library's copy is never pulled in: one more link instead of a second Windows
# build folder keeps the test run short.
include_guard(GLOBAL)
include(${CMAKE_SOURCE_DIR}/tests/support/operator_site.cmake)
function(add_page_player target folder trust_source header_dir)
  add_executable(${target} WIN32 ${trust_source} ${CMAKE_SOURCE_DIR}/demo/PlayerMain_win.cpp
                 ${CMAKE_SOURCE_DIR}/demo/PagePlayer_win.cpp $<TARGET_OBJECTS:logintarn_resources>)
  target_include_directories(${target} BEFORE PRIVATE ${header_dir})
  target_link_libraries(${target} PRIVATE launcher)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME LoginTarn RUNTIME_OUTPUT_DIRECTORY ${folder})
endfunction()

# add_site_road(NAME SCRIPT AFTER TIMEOUT): a process road (tests/process/SCRIPT, run with the
# build folder, the source folder and the host build's publishing tool) against the operator
# site, after the test AFTER.
function(add_site_road name script after timeout)
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/process/${script} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
                                ${LOGINTARN_PUBLISH_TOOL})
  set_tests_properties(${name} PROPERTIES LABELS "windows;process" FIXTURES_REQUIRED operator_site DEPENDS ${after}
                                          TIMEOUT ${timeout})
endfunction()
