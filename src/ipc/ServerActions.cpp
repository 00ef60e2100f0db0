/*
 * Builds the server's actions on the global finder and query processor, looking both up at each
 * call; `window` is left unset.
 */
#include "ipc/CServerIPCSocket.hpp"

#include "finders/CIPCFinder.hpp"
#include "query/CQueryProcessor.hpp"

CServerIPCSocket::SActions CServerIPCSocket::defaultActions() {
    SActions actions;
    actions.showOptions = [](const std::vector<const char*>& options) {
        // Without both, neither step runs, so no list is stored that queries wouldn't reach.
        if (!g_pIPCFinder || !g_pQueryProcessor)
            return;
        g_pIPCFinder->setOptions(options);
        g_pQueryProcessor->setOverrideFinder(g_pIPCFinder.get());
    };
    actions.setForcedFinder = [](const std::string& name) {
        if (g_pQueryProcessor)
            g_pQueryProcessor->setForcedFinder(name);
    };
    return actions;
}
