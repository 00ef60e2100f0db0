// The toolkit writes nothing itself. These tests read its lines where the program's log puts
// them, routed as the window routes them.
#include "ui/ToolkitLogging.hpp"

namespace {
const bool s_routed = [] {
    routeToolkitLog();
    return true;
}();
} // namespace
