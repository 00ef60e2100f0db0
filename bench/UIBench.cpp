// The window's share of a keystroke, on the headless backend: refilling the 50 rows with a new
// list, moving the selection, and drawing the frame that shows it.
#include <benchmark/benchmark.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "core/Localisation.hpp"
#include "platform/toolkit/CHeadlessBackend.hpp"
#include "query/CQueryProcessor.hpp"
#include "ui/CUI.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::makeShared;

namespace {

class CNamedResult : public IFinderResult {
public:
    explicit CNamedResult(std::string v) : m_value(std::move(v)) {}
    uint8_t type() const override { return 3; }
    void run() override {}
    std::span<const std::string_view> fuzzables() const override { return {}; }
    std::string_view value() const override { return m_value; }

private:
    std::string m_value;
};

std::vector<SFinderResult> makeList(size_t n, int generation) {
    std::vector<SFinderResult> out;
    for (size_t i = 0; i < n; ++i) {
        const std::string label = "Application " + std::to_string(i) + " / " + std::to_string(generation % 2);
        out.push_back({label, "", makeShared<CNamedResult>(label), std::nullopt, false});
    }
    return out;
}

struct SFixture {
    SFixture() {
        registerTranslations();
        backend = IBackend::createHeadless();
        IBackend::setCreateOverride(backend);
        SWindowParts parts;
        parts.queries = g_pQueryProcessor;
        ui = makeShared<CUI>(true, parts);
        ui->prepare();
        backend->runUntilIdle();
    }
    ~SFixture() { IBackend::setCreateOverride(nullptr); }
    Zudorozid::Memory::CSharedPointer<CHeadlessBackend> backend;
    Zudorozid::Memory::CSharedPointer<CUI> ui;
};

SFixture& fixture() {
    static SFixture f;
    return f;
}

// A new list of 50 (every label changes) and the frame that shows it.
void BM_UpdateResultsAndDraw(benchmark::State& state) {
    auto& f = fixture();
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = makeList(static_cast<size_t>(state.range(0)), ++generation);
        state.ResumeTiming();
        f.ui->updateResults(std::move(list));
        benchmark::DoNotOptimize(f.backend->render());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateResultsAndDraw)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// Down then Up through a list of 50, each with its frame.
void BM_SelectionMoveAndDraw(benchmark::State& state) {
    auto& f = fixture();
    f.ui->updateResults(makeList(50, 0));
    f.backend->render();
    bool down = true;
    for (auto _ : state) {
        f.ui->onKey({down ? XKB_KEY_Down : XKB_KEY_Up, true, "", 0, false});
        if (f.ui->selectedIndex() == 49 || f.ui->selectedIndex() == 0)
            down = !down;
        benchmark::DoNotOptimize(f.backend->render());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectionMoveAndDraw)->Unit(benchmark::kMillisecond);

// Closing and opening again: clearing the box and the list, and the first frame.
void BM_OpenClose(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        f.ui->setWindowOpen(false);
        f.ui->setWindowOpen(true);
        benchmark::DoNotOptimize(f.backend->render());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
