// Ranking speed over the lists the finders hand to the matcher: the Unicode-name table from
// ICU, 1,000 desktop-like entries and up to 1,000,000 one-line options. Each is measured with
// the fast matcher and with the plain reference of the tests, on one thread and on the
// machine's threads (at most ten).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uchar.h>
#include <unistd.h>

#include "query/CFuzzyWords.hpp"
#include "query/FuzzyMatcher.hpp"
#include "query/FuzzyReference.hpp"

using Zudorozid::Memory::CSharedPointer;
using ResultList = std::vector<CSharedPointer<IFinderResult>>;

namespace {

// A result whose search strings live in a shared arena, as the large tables keep them; with
// `presplit` its words are split once, when it is built.
class CArenaResult : public IFinderResult {
public:
    CArenaResult(std::vector<std::string_view> views, uint32_t frequency, bool presplit)
        : m_views(std::move(views)), m_frequency(frequency), m_presplit(presplit) {
        if (presplit)
            m_words = CFuzzyWords(m_views);
    }
    const CFuzzyWords* fuzzyWords() const override { return m_presplit ? &m_words : nullptr; }
    uint8_t type() const override { return 1; }
    void run() override {}
    std::span<const std::string_view> fuzzables() const override { return m_views; }
    std::string_view value() const override { return {}; }
    uint32_t frequency() const override { return m_frequency; }

private:
    std::vector<std::string_view> m_views;
    uint32_t m_frequency;
    CFuzzyWords m_words;
    bool m_presplit;
};

// A list of results whose search strings lie one after another in a single block, as the
// large tables keep them. add() collects, finish() lays the block out and makes the results
// (then their pre-split twins, so that each list lies in memory in order).
struct STable {
    std::string block;
    ResultList results;
    ResultList presplit; // the same strings, split in advance

    void add(std::vector<std::string> strings, uint32_t frequency = 0) {
        m_pending.push_back({makeFuzzables(strings, true), frequency});
    }

    void finish() {
        size_t size = 0;
        for (const auto& p : m_pending)
            for (const auto& s : p.strings)
                size += s.size();
        block.reserve(size);
        std::vector<std::vector<std::string_view>> views;
        for (const auto& p : m_pending) {
            std::vector<std::string_view> v;
            for (const auto& s : p.strings) {
                v.emplace_back(block.data() + block.size(), s.size());
                block += s;
            }
            views.push_back(std::move(v));
        }
        for (size_t i = 0; i < views.size(); ++i)
            results.push_back(std::make_shared<CArenaResult>(views[i], m_pending[i].frequency, false));
        for (size_t i = 0; i < views.size(); ++i)
            presplit.push_back(std::make_shared<CArenaResult>(views[i], m_pending[i].frequency, true));
        m_pending.clear();
    }

private:
    struct SPending {
        std::vector<std::string> strings;
        uint32_t frequency;
    };
    std::vector<SPending> m_pending;
};

// Every named code point the Unicode finder keeps: no surrogates, unassigned or private use.
const STable& unicodeTable() {
    static const STable table = [] {
        STable t;
        for (UChar32 c = 0; c < 0x110000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const int8_t category = u_charType(c);
            if (category == U_UNASSIGNED || category == U_PRIVATE_USE_CHAR || category == U_SURROGATE)
                continue;
            char buffer[256];
            UErrorCode error = U_ZERO_ERROR;
            const int32_t length = u_charName(c, U_EXTENDED_CHAR_NAME, buffer, sizeof buffer, &error);
            if (U_FAILURE(error) || length <= 0)
                continue;
            t.add({std::string(buffer, length)});
        }
        t.finish();
        return t;
    }();
    return table;
}

std::vector<std::string> unicodeWords() {
    std::vector<std::string> words;
    for (const auto& r : unicodeTable().results) {
        std::string_view name = r->fuzzables()[0];
        size_t start = 0;
        while (start < name.size()) {
            size_t end = name.find(' ', start);
            if (end == std::string_view::npos)
                end = name.size();
            if (end > start)
                words.emplace_back(name.substr(start, end - start));
            start = end + 1;
        }
        if (words.size() > 20000)
            break;
    }
    return words;
}

// Application-like entries: a name, a generic name and keywords, from real words.
const STable& desktopTable() {
    static const STable table = [] {
        static const char* const WORDS[] = {
            "web",       "browser",  "mail",       "client",     "terminal", "emulator", "text",       "editor",
            "image",     "viewer",   "music",      "player",     "video",    "office",   "writer",     "spreadsheet",
            "files",     "manager",  "archive",    "settings",   "system",   "monitor",  "calculator", "calendar",
            "chat",      "photo",    "paint",      "drawing",    "document", "reader",   "network",    "disk",
            "usage",     "analyzer", "clock",      "weather",    "maps",     "notes",    "password",   "keyring",
            "software",  "update",   "sound",      "recorder",   "camera",   "scanner",  "printer",    "font",
            "character", "map",      "dictionary", "translator", "remote",   "desktop",  "game",       "chess",
            "mines",     "cards",    "sudoku",     "fire",       "fox",      "thunder",  "bird",       "code",
            "studio",    "vim",
        };
        std::mt19937 rng(7);
        auto word = [&] { return std::string(WORDS[rng() % std::size(WORDS)]); };
        STable t;
        for (int i = 0; i < 1000; ++i) {
            std::string name = word();
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
            if (rng() % 2)
                name += " " + word();
            const std::string generic = word() + " " + word();
            std::string keywords = word();
            for (int k = rng() % 5; k > 0; --k)
                keywords += " " + word();
            t.add({name, generic, keywords}, rng() % 8 == 0 ? rng() % 40 : 0);
        }
        t.finish();
        return t;
    }();
    return table;
}

const STable& optionsTable(size_t count) {
    static STable table;
    if (table.results.size() != count) {
        table = STable();
        static const std::vector<std::string> words = unicodeWords();
        std::mt19937 rng(11);
        for (size_t i = 0; i < count; ++i) {
            std::string line = std::to_string(i);
            for (int k = 1 + rng() % 5; k > 0; --k)
                line += " " + words[rng() % words.size()];
            table.add({line});
        }
        table.finish();
    }
    return table;
}

const char* const QUERIES[] = {"greek small", "arrow right", "zzz qqq"};

size_t machineThreads() {
    return FuzzyMatcher::threadCount(sysconf(_SC_NPROCESSORS_ONLN));
}

// range(0): query index, range(1): 0 = fast, 1 = reference, 2 = fast with words split in
// advance, range(2): threads (0 = machine).
void runSearch(benchmark::State& state, const STable& table) {
    const std::string query = QUERIES[state.range(0)];
    const bool reference = state.range(1) == 1;
    const ResultList& list = state.range(1) == 2 ? table.presplit : table.results;
    const size_t threads = state.range(2) == 0 ? machineThreads() : static_cast<size_t>(state.range(2));
    for (auto _ : state) {
        auto out = reference ? FuzzyReference::search(list, query, 50, threads)
                             : FuzzyMatcher::search(list, query, 50, threads);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
    static const char* const KINDS[] = {" fast", " reference", " fast presplit"};
    state.SetLabel(std::string(query) + KINDS[state.range(1)] + " threads=" + std::to_string(threads) +
                   " entries=" + std::to_string(list.size()));
}

void unicodeNames(benchmark::State& state) {
    runSearch(state, unicodeTable());
}

void desktopEntries(benchmark::State& state) {
    runSearch(state, desktopTable());
}

void options(benchmark::State& state) {
    runSearch(state, optionsTable(static_cast<size_t>(state.range(3))));
}

// The machine is shared; the fastest repetition shows the cost without the neighbours.
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void matrix(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", fastest);
    for (int q = 0; q < 3; ++q)
        for (int reference = 0; reference < 3; ++reference)
            for (int threads : {1, 0})
                b->Args({q, reference, threads});
}

} // namespace

BENCHMARK(unicodeNames)->Apply(matrix)->Unit(benchmark::kMillisecond);
BENCHMARK(desktopEntries)->Apply(matrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(options)
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->ComputeStatistics("min", fastest);
        for (int64_t count : {100000, 1000000})
            for (int q = 0; q < 3; ++q)
                for (int kind : {0, 2})
                    for (int threads : {1, 0})
                        b->Args({q, kind, threads, count});
        for (int q = 0; q < 3; ++q)
            b->Args({q, 1, 0, 1000000});
    })
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
