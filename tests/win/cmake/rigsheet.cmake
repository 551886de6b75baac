add_win_test(win_rigsheet_test SOURCES ${WIN_TESTS_DIR}/rigsheet_test.cpp $<TARGET_OBJECTS:rigsheet_resources>
             LIBS rigsheet_win DEPENDS rigsheet)
