tessaly_add_test(finders_ipc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/IPCFinderTest.cpp THREADED)
tessaly_add_test(finders_unicode_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnicodeFinderTest.cpp THREADED)
