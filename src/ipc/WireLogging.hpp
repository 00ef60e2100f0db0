#pragma once

// Sends the wire library's lines to the program's log (TRACE and WARN).
void routeWireLog();
