set(TESSALY_TEST_LAYER tessaly_finders_desktop)
tessaly_add_test(desktop_discovery_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopDiscoveryTest.cpp)
tessaly_add_test(desktop_launch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopLaunchTest.cpp)
tessaly_add_test(desktop_watch_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopWatchTest.cpp)
tessaly_add_test(desktop_thread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopThreadTest.cpp THREADED)
tessaly_add_fuzz(fuzz_desktop_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopFileFuzz.cpp
                 CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/desktop/fuzz-corpus RUNS 5000)
tessaly_add_test(desktop_rules_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DesktopRulesTest.cpp)
