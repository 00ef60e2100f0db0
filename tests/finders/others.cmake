set(TESSALY_TEST_LAYER tessaly_finders_other)
tessaly_add_test(finders_ipc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/IPCFinderTest.cpp THREADED)
# Not under the thread sanitizer: each ranking of the whole table takes seconds there, and the
# only shared write (the count) is a plain atomic.
tessaly_add_test(finders_unicode_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnicodeFinderTest.cpp)
# Ends with _exit: the calculator is alive until the process ends. The finder starts the
# calculator process from beside its own code, here the test binary.
tessaly_add_test(finders_math_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/MathFinderTest.cpp)
tessaly_beside_calculator(finders_math_test)
tessaly_add_test(finders_font_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontFinderTest.cpp)
tessaly_add_test(finders_font_scan_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontScanRuleTest.cpp)
