# GLib reads desktop files for finders:desktop_entry_rules = freedesktop; the toolkit's SVG
# support loads it anyway.
pkg_check_modules(TESSALY_FINDERS_DESKTOP_DEPS REQUIRED IMPORTED_TARGET glib-2.0)

tessaly_layer(tessaly_finders_desktop INSTANCE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CDesktopEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CDesktopFinder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesktopScanning.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesktopWatching.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FreedesktopEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TerminalChoice.cpp
    LIBS tessaly_query PkgConfig::TESSALY_FINDERS_DESKTOP_DEPS
)
