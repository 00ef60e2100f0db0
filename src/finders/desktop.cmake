tessaly_layer(tessaly_finders_desktop INSTANCE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CDesktopEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CDesktopFinder.cpp
)
