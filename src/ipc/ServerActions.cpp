#include "ipc/CServerIPCSocket.hpp"

// The option-list finder and the query processor belong to other layers that may land after
// this one; until both headers exist the server still runs, with these actions doing nothing.
#if __has_include("finders/CIPCFinder.hpp") && __has_include("query/CQueryProcessor.hpp")
#include "finders/CIPCFinder.hpp"
#include "query/CQueryProcessor.hpp"
#define TESSALY_IPC_HAVE_FINDERS 1
#endif

CServerIPCSocket::SActions CServerIPCSocket::defaultActions() {
    SActions actions;
#ifdef TESSALY_IPC_HAVE_FINDERS
    actions.showOptions = [](const std::vector<const char*>& options) {
        if (!g_pIPCFinder || !g_pQueryProcessor)
            return;
        g_pIPCFinder->setOptions(options);
        g_pQueryProcessor->setOverrideFinder(g_pIPCFinder.get());
    };
    actions.setForcedFinder = [](const std::string& name) {
        if (g_pQueryProcessor)
            g_pQueryProcessor->setForcedFinder(name);
    };
#endif
    return actions;
}
