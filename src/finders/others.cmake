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
    LIBS PkgConfig::TESSALY_FINDERS_OTHER_DEPS ${CMAKE_DL_LIBS}
)

# The calculation library and everything it pulls in are loaded at the first calculation only,
# from a module beside the instance library (in the build tree as once installed).
add_library(tessaly-calculator MODULE ${CMAKE_CURRENT_LIST_DIR}/calculator/CLibraryCalculator.cpp)
target_include_directories(tessaly-calculator PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
target_link_libraries(tessaly-calculator PRIVATE tessaly-base fmt::fmt PkgConfig::TESSALY_CALCULATOR_DEPS)
set_target_properties(tessaly-calculator PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
