# The Unicode, calculator, font and option-list finders. ICU and fontconfig are linked here
# only: this layer belongs to the first instance, never to the client road.
pkg_check_modules(TESSALY_FINDERS_OTHER_DEPS REQUIRED IMPORTED_TARGET GLOBAL icu-uc fontconfig)
pkg_check_modules(TESSALY_CALCULATOR_DEPS REQUIRED IMPORTED_TARGET GLOBAL libqalculate)

tessaly_layer(tessaly_finders_other INSTANCE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CCalculatorProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFontEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFontFinder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CIPCEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CIPCFinder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CMathEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CMathFinder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CUnicodeEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CUnicodeFinder.cpp
    LIBS tessaly_query PkgConfig::TESSALY_FINDERS_OTHER_DEPS ${CMAKE_DL_LIBS}
)

# The calculation library and everything it pulls in are loaded only by the calculator process,
# never by the instance: a module that links none of our layers, and the small executable that
# loads it from beside itself. The math finder starts the executable from beside its own code
# (the instance library, or a test binary).
add_library(tessaly-calculator MODULE ${CMAKE_CURRENT_LIST_DIR}/calculator/CLibraryCalculator.cpp)
target_include_directories(tessaly-calculator PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tessaly-calculator PRIVATE PkgConfig::TESSALY_CALCULATOR_DEPS)
set_target_properties(tessaly-calculator PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src)

add_executable(tessaly-calculator-process ${CMAKE_CURRENT_LIST_DIR}/calculator/CalculatorProcessMain.cpp)
target_include_directories(tessaly-calculator-process PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tessaly-calculator-process PRIVATE ${CMAKE_DL_LIBS})
# Its popen must be the one the library finds.
target_link_options(tessaly-calculator-process PRIVATE -Wl,--export-dynamic-symbol=popen)
set_target_properties(tessaly-calculator-process PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src)
add_dependencies(tessaly-calculator-process tessaly-calculator)

# tessaly_beside_calculator(<target>): a program holding the math finder (a test, a benchmark)
# gets the calculator process beside it, where the finder starts it from.
function(tessaly_beside_calculator target)
    if(NOT TARGET ${target})
        return()
    endif()
    add_dependencies(${target} tessaly-calculator-process)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:tessaly-calculator-process>
                $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:tessaly-calculator-process>
        VERBATIM)
endfunction()
