# The Unicode, calculator, font and option-list finders. ICU, libqalculate and fontconfig are
# linked here only: this layer belongs to the first instance, never to the client road.
pkg_check_modules(TESSALY_FINDERS_OTHER_DEPS REQUIRED IMPORTED_TARGET GLOBAL icu-uc libqalculate fontconfig)

tessaly_layer(tessaly_finders_other INSTANCE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CFontEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CFontFinder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CIPCEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CIPCFinder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CMathEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CMathFinder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CUnicodeEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CUnicodeFinder.cpp
    LIBS PkgConfig::TESSALY_FINDERS_OTHER_DEPS
)
