// What the matching settings cost: a keystroke's way to its frame on the Unicode table with one
// and with two keyboard layouts, and the memory the folded forms take in option lists and
// desktop entries.
#include <benchmark/benchmark.h>
#include <fstream>
#include <malloc.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "FinderBenchSupport.hpp"
#include "core/CConfigManager.hpp"
#include "core/Localisation.hpp"
#include "finders/CDesktopEntry.hpp"
#include "finders/CIPCFinder.hpp"
#include "finders/CUnicodeFinder.hpp"
#include "platform/toolkit/CHeadlessBackend.hpp"
#include "platform/toolkit/CKeyboardLayouts.hpp"
#include "query/CFoldedStrings.hpp"
#include "query/CMatchScope.hpp"
#include "query/CQueryProcessor.hpp"
#include "support/CTestKeymap.hpp"
#include "ui/CUI.hpp"

using namespace FinderBench;
using namespace Vazarovizid;
using Zudorozid::Memory::makeShared;

namespace {

// Loads `settings` as the configuration of the scratch home.
void configure(const std::string& settings) {
    useScratchHome();
    std::filesystem::create_directories(*scratchDirectory() + "/tessaly");
    std::ofstream(*scratchDirectory() + "/tessaly/tessaly.conf") << settings;
    g_pConfigManager = makeShared<CConfigManager>();
    g_pConfigManager->reload();
}

// The window on the headless backend over the real query worker, the Unicode table as its
// forced finder, and the keymap's layouts handed to the worker as the seat would.
struct SWindow {
    explicit SWindow(const char* layouts) : keymap(layouts) {
        configure("");
        registerTranslations();
        unicode.init();
        backend = IBackend::createHeadless();
        IBackend::setCreateOverride(backend);
        SWindowParts parts;
        parts.queries = g_pQueryProcessor;
        ui = makeShared<CUI>(true, parts);
        ui->prepare();
        g_pQueryProcessor->registerFinder("unicode", &unicode);
        g_pQueryProcessor->setResultsTarget(ui);
        g_pQueryProcessor->setForcedFinder("unicode");
        backend->setKeyboardLayouts(makeShared<const CKeyboardLayouts>(keymap.get()));
        backend->runUntilIdle();
    }
    ~SWindow() {
        g_pQueryProcessor->setForcedFinder("");
        g_pQueryProcessor->setResultsTarget({});
        g_pQueryProcessor->registerFinder("unicode", nullptr);
        g_pQueryProcessor->setRetyping({});
        ui.reset();
        IBackend::setCreateOverride(nullptr);
    }
    void waitForResults() {
        while (ui->queryPending())
            backend->loop().iterate(100);
    }

    CTestKeymap keymap;
    CUnicodeFinder unicode;
    Zudorozid::Memory::CSharedPointer<CHeadlessBackend> backend;
    Zudorozid::Memory::CSharedPointer<CUI> ui;
};

// One key typed at the end of a growing text, to the frame that shows its results. Arguments:
// the layouts ("us" or "us,ru") and the text: 0 typed on the US layout, 1 the same keys on the
// Russian one (the wrong layout active).
void BM_UnicodeKeyToFrame(benchmark::State& state) {
    const bool twoLayouts = state.range(0) == 2;
    SWindow window(twoLayouts ? "us,ru" : "us");
    const std::string text = state.range(1) == 0 ? "grinning face" : "пкштштп афсу";
    // Character boundaries of the text, so every step types one whole character.
    std::vector<size_t> ends;
    for (size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ends.push_back(i);
    size_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t end = ends[step % ends.size()];
        const size_t begin = step % ends.size() == 0 ? 0 : ends[step % ends.size() - 1];
        ++step;
        window.ui->setWindowOpen(false);
        window.ui->setWindowOpen(true);
        window.backend->typeText(text.substr(0, begin));
        window.waitForResults();
        window.backend->render();
        state.ResumeTiming();

        window.backend->typeText(text.substr(begin, end - begin));
        window.waitForResults();
        benchmark::DoNotOptimize(window.backend->render());
    }
    state.SetLabel(std::string(twoLayouts ? "us,ru" : "us") + (state.range(1) == 0 ? " typed on us" : " typed on ru"));
}
BENCHMARK(BM_UnicodeKeyToFrame)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(120);

// The ranking alone, on the calling thread's pool as the worker runs it: the text, and with
// two layouts also its retyped version (argument: number of texts).
void BM_UnicodeSearch(benchmark::State& state) {
    configure("");
    CUnicodeFinder unicode;
    unicode.init();
    SMatchOptions options;
    if (state.range(0) == 2)
        options.otherLayoutTexts = {"пкштштп"};
    const CMatchScope scope(options);
    for (auto _ : state)
        benchmark::DoNotOptimize(unicode.getResultsForQuery("grinning"));
    g_pConfigManager.reset();
}
BENCHMARK(BM_UnicodeSearch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lines a script might pick from: file names, half of them with letters outside ASCII.
std::vector<std::string> makeOptions(size_t count, bool accented) {
    static const char* const WORDS[] = {"Zażółć", "gęślą", "jaźń", "Łódź", "Straße", "Ærø", "crème", "brûlée"};
    std::vector<std::string> options;
    options.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string o = "/home/user/Dokumenty/";
        o += accented ? WORDS[i % std::size(WORDS)] : "Documents";
        o += "/plik" + std::to_string(i) + ".txt";
        options.push_back(std::move(o));
    }
    return options;
}

// Resident memory of an option list of a million, with and without folding; arguments: fold
// (0/1) and whether the options have accents (0/1).
void BM_OptionListMemory(benchmark::State& state) {
    const bool fold = state.range(0) != 0;
    configure(fold ? "general:fold_diacritics = 1\n" : "");
    const auto options = makeOptions(1'000'000, state.range(1) != 0);
    for (auto _ : state) {
        auto finder = std::make_unique<CIPCFinder>();
        const SMemory before = residentNow();
        finder->setOptions(options);
        const SMemory after = residentNow();
        state.counters["RssAnon_MiB"] = static_cast<double>(after.anon - before.anon) / 1024.0;
    }
    state.SetLabel(std::string(fold ? "folded" : "not folded") + (state.range(1) ? ", accented" : ", ASCII"));
    g_pConfigManager.reset();
}
BENCHMARK(BM_OptionListMemory)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Search strings of translated applications, as the freedesktop rules make them: the
// translated name, generic name and keywords, then the untranslated ones.
std::vector<std::vector<std::string>> makeDesktopStrings(size_t count) {
    static const std::vector<std::vector<std::string>> APPS = {
        {"przeglądarka firefox", "przeglądarka internetowa", "sieć", "www", "firefox", "web browser"},
        {"menedżer plików", "pliki", "katalog", "folder", "files", "file manager"},
        {"edytor tekstu", "notatnik", "text editor"},
        {"zrzut ekranu", "zrzut", "screenshot"},
        {"ustawienia", "preferencje", "konfiguracja", "settings"},
        {"terminal", "powłoka", "wiersz poleceń", "shell", "console"},
        {"dateiverwaltung", "dateien", "ordner", "file manager"},
        {"bildschirmfoto", "aufnahme", "screenshot"},
    };
    std::vector<std::vector<std::string>> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(APPS[i % APPS.size()]);
    return out;
}

size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Heap taken by the folded forms of 200 and 2000 translated desktop entries, next to what the
// entries take in all.
void BM_DesktopEntryFoldedMemory(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const auto strings = makeDesktopStrings(count);
    for (auto _ : state) {
        const size_t start = heapInUse();
        std::vector<Zudorozid::Memory::CSharedPointer<CDesktopEntry>> entries;
        entries.reserve(count);
        for (size_t i = 0; i < count; ++i)
            entries.push_back(makeShared<CDesktopEntry>("App " + std::to_string(i), "app --new-window %U", "app-icon",
                                                        "org.example.App", strings[i], false, 0, nullptr));
        const size_t withEntries = heapInUse();
        // The same folded forms once more, in holders made up front: what they add to the heap.
        std::vector<CFoldedStrings> folded(count);
        const size_t holders = heapInUse();
        for (size_t i = 0; i < count; ++i)
            folded[i].assign(entries[i]->fuzzables());
        const size_t withFolded = heapInUse();
        const double perEntry = static_cast<double>(withFolded - holders) / static_cast<double>(count) +
                                static_cast<double>(sizeof(CFoldedStrings));
        state.counters["entries_KiB"] = static_cast<double>(withEntries - start) / 1024.0;
        state.counters["folded_KiB"] = perEntry * static_cast<double>(count) / 1024.0;
        state.counters["folded_B_per_entry"] = perEntry;
    }
}
BENCHMARK(BM_DesktopEntryFoldedMemory)->Arg(200)->Arg(2000)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
