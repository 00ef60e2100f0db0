tessaly_add_test(finders_ipc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/IPCFinderTest.cpp THREADED)
tessaly_add_test(finders_unicode_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnicodeFinderTest.cpp THREADED)
# Ends with _exit: the calculator is alive until the process ends.
tessaly_add_test(finders_math_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/MathFinderTest.cpp)
tessaly_add_test(finders_font_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontFinderTest.cpp)
