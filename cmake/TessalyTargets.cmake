# Each layer is an OBJECT library; src/CMakeLists.txt assembles them into
#   tessaly-base      (shared): what the client road needs, light dependencies only
#   tessaly-instance  (shared): everything the first instance needs, heavy libraries
# and the executable links only tessaly-base, loading tessaly-instance with dlopen.

# tessaly_layer(<name> BASE|INSTANCE SOURCES ... [LIBS ...])
function(tessaly_layer name part)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} OBJECT ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
    target_link_libraries(${name} PUBLIC fmt::fmt Threads::Threads ${L_LIBS})
    set_property(GLOBAL APPEND PROPERTY TESSALY_${part}_LAYERS ${name})
endfunction()

# tessaly_add_test(<name> SOURCES ... [THREADED] [LABELS ...] [LIBS ...] [ENV ...] [TIMEOUT n] [WRAPPER cmd ...])
# THREADED marks suites of the threaded parts, the only ones built for the thread sanitizer.
# WRAPPER runs the test binary through a command (for example one that provides a compositor).
function(tessaly_add_test name)
    cmake_parse_arguments(T "THREADED" "TIMEOUT" "SOURCES;LABELS;LIBS;ENV;WRAPPER" ${ARGN})
    if(TESSALY_THREADED_ONLY AND NOT T_THREADED)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE tessaly-instance tessaly-base GTest::gtest GTest::gtest_main ${T_LIBS})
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

# tessaly_add_fuzz(<name> SOURCES ... [CORPUS dir] [RUNS n] [LIBS ...])
# A target defining LLVMFuzzerTestOneInput, built only with TESSALY_FUZZ. With clang it is a
# libFuzzer binary; with another compiler it is linked with cmake/FuzzDriver.cpp, which runs
# the corpus files and a fixed, seeded series of mutations of them. Either way ctest runs a
# bounded number of inputs (label "fuzz"), so the run is repeatable and short.
function(tessaly_add_fuzz name)
    cmake_parse_arguments(F "" "CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
    if(NOT TESSALY_FUZZ OR TESSALY_THREADED_ONLY)
        return()
    endif()
    if(NOT F_RUNS)
        set(F_RUNS 20000)
    endif()
    add_executable(${name} ${F_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE tessaly-instance tessaly-base ${F_LIBS})
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        # libFuzzer adds what it finds to the first folder: keep that one in the build tree.
        set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
        file(MAKE_DIRECTORY ${work})
        add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} -seed=1 ${work} ${F_CORPUS})
    else()
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/FuzzDriver.cpp)
        add_test(NAME ${name} COMMAND ${name} --runs ${F_RUNS} ${F_CORPUS})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()
