#pragma once

// Sends the toolkit's lines to the program's log (TRACE, WARN and ERR). The route is set once:
// a later call leaves it alone, so a toolkit thread already logging never sees it change.
void routeToolkitLog();
