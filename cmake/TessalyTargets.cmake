# The layers, bottom to top. Each is a static library of position-independent code that links
# the layers under it, so a binary that links one layer gets that layer and what lies below:
#   tessaly_base   one archive for everything the client road needs: the utilities, the wire,
#                  the core's command line, log and start-up steps, the IPC client
#   tessaly_config, tessaly_toolkit, tessaly_core, tessaly_query, tessaly_finders_desktop,
#   tessaly_finders_other, tessaly_ipc_server, tessaly_ui
#                  the first instance's layers, in their folders' CMakeLists.txt
# src/CMakeLists.txt links tessaly_base into the executable, and every layer, whole, into the
# instance library that the executable loads with dlopen.

# tessaly_layer(<name> BASE|INSTANCE SOURCES ... [LIBS ...])
# BASE adds the sources to the base archive (the name only says which folder they come from);
# INSTANCE makes <name> a layer of its own on top of the base archive. LIBS are linked publicly:
# name the layers below that this one uses, and the system libraries it brings.
function(tessaly_layer name part)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    if(part STREQUAL "BASE")
        target_sources(tessaly_base PRIVATE ${L_SOURCES})
        target_link_libraries(tessaly_base PUBLIC ${L_LIBS})
        return()
    endif()
    add_library(${name} STATIC ${L_SOURCES})
    target_link_libraries(${name} PUBLIC tessaly_base fmt::fmt Threads::Threads ${L_LIBS})
    set_property(GLOBAL APPEND PROPERTY TESSALY_INSTANCE_LAYERS ${name})
endfunction()

# The layer a test or fuzz target links: LAYER <target>, else the folder's TESSALY_TEST_LAYER.
function(tessaly_test_layer out name layer)
    if(NOT layer)
        set(layer ${TESSALY_TEST_LAYER})
    endif()
    if(NOT layer)
        message(FATAL_ERROR "${name}: say which layer it tests (LAYER, or TESSALY_TEST_LAYER in its folder)")
    endif()
    set(${out} ${layer} PARENT_SCOPE)
endfunction()

# tessaly_add_test(<name> SOURCES ... [LAYER lib] [THREADED] [LABELS ...] [LIBS ...] [ENV ...] [TIMEOUT n]
#                  [WRAPPER cmd ...])
# The test links its layer's library (which brings the layers below), never the instance library.
# THREADED marks suites of the threaded parts, the only ones built for the thread sanitizer.
# WRAPPER runs the test binary through a command (for example one that provides a compositor).
function(tessaly_add_test name)
    cmake_parse_arguments(T "THREADED" "TIMEOUT;LAYER" "SOURCES;LABELS;LIBS;ENV;WRAPPER" ${ARGN})
    if(TESSALY_THREADED_ONLY AND NOT T_THREADED)
        return()
    endif()
    tessaly_test_layer(layer ${name} "${T_LAYER}")
    add_executable(${name} ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${layer} fmt::fmt GTest::gtest GTest::gtest_main ${T_LIBS})
    # An EXPECT inside an unbraced if expands to an if/else of its own; the warning is about the
    # macro, not the test.
    target_compile_options(${name} PRIVATE -Wno-dangling-else)
    target_compile_definitions(${name} PRIVATE TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TESSALY_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
    set(labels ${T_LABELS})
    if(T_THREADED)
        list(APPEND labels threaded)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}"
                         ENVIRONMENT "TESSALY_BIN=$<TARGET_FILE:tessaly>;${T_ENV}")
endfunction()

# tessaly_add_fuzz(<name> SOURCES ... [LAYER lib] [CORPUS dir] [SECONDS s] [RUNS n] [LIBS ...])
# A target defining LLVMFuzzerTestOneInput, built only with TESSALY_FUZZ. With clang it is a
# libFuzzer binary; with another compiler it is linked with cmake/FuzzDriver.cpp, which runs
# the corpus files and a seeded series of mutations of them. Either way ctest runs it for a
# fixed time (SECONDS, default TESSALY_FUZZ_SECONDS), or RUNS inputs if that comes first
# (label "fuzz"), so CI's cost is known in advance.
set(TESSALY_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs under ctest")
function(tessaly_add_fuzz name)
    cmake_parse_arguments(F "" "CORPUS;RUNS;SECONDS;LAYER" "SOURCES;LIBS" ${ARGN})
    if(NOT TESSALY_FUZZ OR TESSALY_THREADED_ONLY)
        return()
    endif()
    tessaly_test_layer(layer ${name} "${F_LAYER}")
    if(NOT F_SECONDS)
        set(F_SECONDS ${TESSALY_FUZZ_SECONDS})
    endif()
    if(NOT F_RUNS)
        set(F_RUNS -1) # no bound but the time
    endif()
    add_executable(${name} ${F_SOURCES})
    set_target_properties(${name} PROPERTIES TESSALY_FUZZ_TARGET ON)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${layer} fmt::fmt ${F_LIBS})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        # libFuzzer adds what it finds to the first folder: keep that one in the build tree.
        set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
        file(MAKE_DIRECTORY ${work})
        add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -runs=${F_RUNS} -seed=1
                 -print_final_stats=1 ${work} ${F_CORPUS})
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/FuzzDriver.cpp)
        if(F_RUNS EQUAL -1)
            add_test(NAME ${name} COMMAND ${name} --seconds ${F_SECONDS} ${F_CORPUS})
        else()
            add_test(NAME ${name} COMMAND ${name} --seconds ${F_SECONDS} --runs ${F_RUNS} ${F_CORPUS})
        endif()
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()
