tessaly_layer(tessaly_finders_desktop INSTANCE SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CDesktopEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CDesktopFinder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesktopScanning.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DesktopWatching.cpp
    LIBS tessaly_query
)
