set(TESSALY_TEST_LAYER tessaly_finders_other)
tessaly_add_test(finders_ipc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/IPCFinderTest.cpp THREADED)
# Not under the thread sanitizer: each ranking of the whole table takes seconds there, and the
# only shared write (the count) is a plain atomic.
tessaly_add_test(finders_unicode_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/UnicodeFinderTest.cpp)
# Ends with _exit: the calculator is alive until the process ends. The finder starts the
# calculator process from beside its own code, here the test binary.
tessaly_add_test(finders_math_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/MathFinderTest.cpp)
if(TARGET finders_math_test)
    add_dependencies(finders_math_test tessaly-calculator-process)
    add_custom_command(TARGET finders_math_test POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:tessaly-calculator-process>
                $<TARGET_FILE_DIR:finders_math_test>/$<TARGET_FILE_NAME:tessaly-calculator-process>
        VERBATIM)
endif()
tessaly_add_test(finders_font_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontFinderTest.cpp)
