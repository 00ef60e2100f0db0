// The first-instance road. Each step builds one long-lived part and stores it in its
// program-wide pointer; the order matters (see the numbered steps), so later parts plug in at
// their marked place instead of reshaping this function.
#include "core/FirstInstance.hpp"

#include "core/CConfigManager.hpp"
#include "core/Localisation.hpp"
#include "core/Log.hpp"
#include "finders/CDesktopFinder.hpp"
#include "finders/CFontFinder.hpp"
#include "finders/CIPCFinder.hpp"
#include "finders/CMathFinder.hpp"
#include "finders/CUnicodeFinder.hpp"
#include "ipc/CServerIPCSocket.hpp"
#include "query/CQueryProcessor.hpp"
#include "platform/toolkit/CEventLoop.hpp"
#include "platform/util/CProcess.hpp"

namespace {

// Serves the descriptors the window would serve, for as long as there is no window: the
// configuration watch and the SIGCHLD descriptor. Returns when the loop is told to exit.
void runWindowlessLoop() {
    Vazarovizid::CEventLoop loop;
    if (g_pConfigManager && g_pConfigManager->notificationFd() >= 0)
        loop.addFd(g_pConfigManager->notificationFd(), [] { g_pConfigManager->onFileEvent(); });
    if (g_pIPCServer && g_pIPCServer->eventFd() >= 0)
        loop.addFd(g_pIPCServer->eventFd(), [] {
            Log::log(Log::TRACE, "got an ipc event");
            g_pIPCServer->dispatch();
        });
    if (g_pDesktopFinder && g_pDesktopFinder->inotifyFd() >= 0)
        loop.addFd(g_pDesktopFinder->inotifyFd(), [] { g_pDesktopFinder->onWatchEvents(); });
    if (const int childFd = Zudorozid::OS::CProcess::childSignalFd(); childFd >= 0)
        loop.addFd(childFd, [] { Zudorozid::OS::CProcess::onChildSignal(); });
    loop.run();
}

} // namespace

extern "C" int tessalyRunFirstInstance(const SStartOptions* options, const char* waylandDisplay) {
    const SStartOptions& opts = *options;
    const std::string display = waylandDisplay ? waylandDisplay : "";
    using Zudorozid::Memory::makeShared;

    // 1-2. IPC server.
    g_pIPCServer = makeShared<CServerIPCSocket>(display);
    if (!g_pIPCServer->ready()) {
        Log::log(Log::ERR, "Failed to open IPC server socket");
        return 1;
    }

    // 3. Finders, stored in their program-wide pointers, in this order.
    g_pDesktopFinder = makeShared<CDesktopFinder>();
    g_pUnicodeFinder = makeShared<CUnicodeFinder>();
    g_pMathFinder = makeShared<CMathFinder>();
    g_pIPCFinder = makeShared<CIPCFinder>();
    g_pFontFinder = makeShared<CFontFinder>();

    // 4. init() on each, in the same order; the named ones become reachable by the query processor.
    g_pDesktopFinder->init();
    g_pUnicodeFinder->init();
    g_pMathFinder->init();
    g_pIPCFinder->init();
    g_pFontFinder->init();
    g_pQueryProcessor->registerFinder("desktop", g_pDesktopFinder.get());
    g_pQueryProcessor->registerFinder("unicode", g_pUnicodeFinder.get());
    g_pQueryProcessor->registerFinder("math", g_pMathFinder.get());
    g_pQueryProcessor->registerFinder("font", g_pFontFinder.get());

    // 5. Translations.
    registerTranslations();

    // 6. Option list from the command line.
    if (!opts.options.empty()) {
        g_pIPCFinder->setOptions(opts.options);
        g_pQueryProcessor->setOverrideFinder(g_pIPCFinder.get());
    }

    // 7. Forced finder, also when the name is empty.
    g_pQueryProcessor->setForcedFinder(opts.finderName);

    // 8. Configuration. Nothing before this step reads a configuration value.
    g_pConfigManager = Zudorozid::Memory::makeShared<CConfigManager>();
    g_pConfigManager->reload();

    // 9. Window. INTEGRATION (window): replace runWindowlessLoop() with
    //   g_pUI = makeShared<CUI>(opts.openOnStart); g_pWindowControl = g_pUI; g_pUI->run();
    runWindowlessLoop();

    // 10. The loop ended.
    return 0;
}
