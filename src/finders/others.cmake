# The Unicode, calculator, font and option-list finders. ICU, libqalculate and fontconfig are
# linked here only: this layer belongs to the first instance, never to the client road.
pkg_check_modules(TESSALY_FINDERS_OTHER_DEPS REQUIRED IMPORTED_TARGET icu-uc libqalculate fontconfig)

tessaly_layer(tessaly_finders_other INSTANCE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CIPCEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CIPCFinder.cpp
    LIBS PkgConfig::TESSALY_FINDERS_OTHER_DEPS
)
