# The Unicode, calculator, font and option-list finders. ICU and fontconfig are linked here
# only: this layer belongs to the first instance, never to the client road.
pkg_check_modules(TESSALY_FINDERS_OTHER_DEPS REQUIRED IMPORTED_TARGET GLOBAL icu-uc fontconfig)
pkg_check_modules(TESSALY_CALCULATOR_DEPS REQUIRED IMPORTED_TARGET GLOBAL libqalculate)

tessaly_layer(tessaly_finders_other INSTANCE SOURCES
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

# The calculation library and everything it pulls in are loaded at the first calculation only,
# from a module beside the code of the math finder (the instance library, or a test binary). It
# links none of our layers: the finder hands it the function its messages go to.
add_library(tessaly-calculator MODULE ${CMAKE_CURRENT_LIST_DIR}/calculator/CLibraryCalculator.cpp)
target_include_directories(tessaly-calculator PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tessaly-calculator PRIVATE PkgConfig::TESSALY_CALCULATOR_DEPS)
set_target_properties(tessaly-calculator PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src)
