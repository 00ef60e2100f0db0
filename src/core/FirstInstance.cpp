// The first-instance road. Each step builds one long-lived part and stores it in its
// program-wide pointer; the order matters (see the numbered steps).
#include "core/FirstInstance.hpp"

#include "core/CConfigManager.hpp"
#include "core/CInstanceStarter.hpp"
#include "core/InstanceStart.hpp"
#include "core/Localisation.hpp"
#include "core/Log.hpp"
#include "core/StartupSteps.hpp"
#include "finders/CDesktopFinder.hpp"
#include "finders/CFontFinder.hpp"
#include "finders/CIPCFinder.hpp"
#include "finders/CMathFinder.hpp"
#include "finders/CUnicodeFinder.hpp"
#include "ipc/CServerIPCSocket.hpp"
#include "platform/util/CProcess.hpp"
#include "platform/util/FreeMemory.hpp"
#include "platform/util/Xdg.hpp"
#include "query/CQueryProcessor.hpp"
#include "ui/CUI.hpp"
#include "ui/SettingChecks.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The instance keeps a descriptor per client, watched folder and loaded face; the usual soft
// limit of 1024 is a convention for old programs, not a bound the hard limit sets.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The picker that started us waits on our standard output: tell it that connections are served
// from now on (the loop starts next), and let go of that pipe, which leads to its caller.
void announceReady() {
    const char mark = CInstanceStarter::READY_MARK;
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, &mark, 1);
    pointAtDevNull(STDOUT_FILENO);
}

// What a request over IPC does beyond the window: the option-list finder and the query processor.
CServerIPCSocket::SActions serverActions() {
    CServerIPCSocket::SActions actions;
    actions.window = [] { return g_pWindowControl.lock(); };
    actions.showOptions = [](const Zarodezi::Wire::CStringArrayView& options) {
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

SWindowParts windowParts() {
    SWindowParts parts;
    parts.queries = g_pQueryProcessor;
    parts.server = g_pIPCServer;
    parts.configuration = g_pConfigManager;
    parts.configurationRead = [] {
        if (g_pDesktopFinder)
            g_pDesktopFinder->onConfigurationReloaded();
    };
    if (g_pDesktopFinder)
        parts.watches.push_back({g_pDesktopFinder->inotifyFd(), [] {
                                     if (g_pDesktopFinder)
                                         g_pDesktopFinder->onWatchEvents();
                                 }});
    parts.dropPickerOptions = [] {
        if (g_pIPCFinder)
            g_pIPCFinder->setOptions(std::vector<std::string>{});
    };
    return parts;
}

// --check-config: the file the instance would read, every error on a line of its own.
int checkConfiguration() {
    // The look settings' own checks too, as the instance reads the file.
    SettingChecks::install();
    const auto errors = CConfigManager().check();
    for (const auto& error : errors)
        Log::writeLine(error);
    return errors.empty() ? 0 : 1;
}

} // namespace

extern "C" int tessalyRunFirstInstance(const SInstanceStart* start) {
    auto received = receiveInstanceStart(start);
    if (!received) {
        Log::log(Log::ERR, "Cannot start the first instance: {}", received.error().message);
        return 1;
    }
    const SStartOptions& opts = received->options;
    const std::string& display = received->waylandDisplay;
    if (opts.checkConfig)
        return checkConfiguration();
    using Zudorozid::Memory::makeShared;
    Zudorozid::Memory::keepLargeBlocksSeparate();
    raiseDescriptorLimit();
    // Programs started from here begin in the home folder, not wherever the instance was
    // started, and print where the user can read it, not into our log or /dev/null.
    Zudorozid::OS::CProcess::setChildSurroundings(Zudorozid::Xdg::home().value_or(""), opts.launchOutputFd);

    // 1-2. IPC server.
    g_pIPCServer = makeShared<CServerIPCSocket>(display, serverActions());
    if (!g_pIPCServer->ready()) {
        Log::log(Log::ERR, "Failed to open IPC server socket");
        return 1;
    }

    // The window's fonts load meanwhile; the window waits for them in step 9.
    CUI::prepareText();

    // 3. Finders, stored in their program-wide pointers, in this order.
    g_pDesktopFinder = makeShared<CDesktopFinder>();
    g_pUnicodeFinder = makeShared<CUnicodeFinder>();
    g_pMathFinder = makeShared<CMathFinder>();
    g_pIPCFinder = makeShared<CIPCFinder>();
    g_pFontFinder = makeShared<CFontFinder>();

    // 4. init() on each, in the same order; the named ones become reachable by the query processor.
    // The desktop walk runs meanwhile on a thread of its own, and the Unicode table and the
    // font list are built on first use: the window does not wait for them, a query waits for
    // the finder it reaches.
    g_pDesktopFinder->startInit();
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

    // 8. Configuration. Nothing before this step reads a configuration value. The window's
    // look settings are checked as the file is read.
    SettingChecks::install();
    g_pConfigManager = makeShared<CConfigManager>();
    g_pConfigManager->reload();
    // The desktop walk of step 4 reads files by the defaults' rules; a file that names other
    // rules has them read again now, as a later save of it would.
    g_pDesktopFinder->onConfigurationReloaded();

    // 9. Window. Without a compositor (or one without the layer shell) there is nothing to
    // show: the toolkit has said why, and the socket made in step 1 must not outlive us.
    g_pUI = makeShared<CUI>(opts.openOnStart, windowParts());
    if (!g_pUI->ready()) {
        ::unlink(g_pIPCServer->path().c_str());
        return 1;
    }
    g_pWindowControl = g_pUI;
    g_pQueryProcessor->setResultsTarget(g_pUI);
    // Start-up leaves megabytes of freed scratch (the Unicode names' first list, font and
    // file listings) that nothing will reuse soon; the first loop turn hands it back.
    g_pUI->postToUI([] { Zudorozid::Memory::returnFreeMemory(); });
    // A first instance that opens at once: its first opening has the command line's look.
    if (opts.openOnStart && (!opts.prompt.empty() || opts.lines != 0))
        g_pUI->setOpeningLook(opts.prompt, opts.lines);
    if (opts.notifyReady)
        announceReady();
    g_pUI->run();

    // 10. The loop ended (--quit, or the compositor is gone): the socket goes while we still
    // hold the lock.
    g_pIPCServer->shutDown();
    return 0;
}
