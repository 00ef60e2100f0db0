// The client road alone, linked like the executable's client side (base library only), so the
// benchmark can time a whole client process before the entry point is wired up.
//   tessaly-client-probe            plain start: set_finder "" and set_visibility open
//   tessaly-client-probe --exit     returns at once (loader and static initialisation only)

#include <cstdlib>
#include <cstring>

#include "ipc/ClientRoad.hpp"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--exit") == 0)
        return 0;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return runClientRoad(SStartOptions{}, display ? display : "");
}
