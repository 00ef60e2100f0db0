#pragma once

// Sends the toolkit's lines to the program's log (TRACE, WARN and ERR).
void routeToolkitLog();
