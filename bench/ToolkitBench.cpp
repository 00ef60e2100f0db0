// Drawing and showing the launcher-like panel.
//
// FullRedraw: a panel of 400 × 260 with a search box and 50 rows with icons and labels, drawn
// from scratch (headless, into memory), at scale 1 and 2. AllRowsVisible draws a panel tall
// enough to show all 50 rows.
// OpenToFirstBuffer (needs WAYLAND_DISPLAY; bench/ToolkitBench.py runs it on headless sway):
// from window->open() to the first buffer committed.

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

#include "platform/toolkit/CColumnLayoutElement.hpp"
#include "platform/toolkit/CHeadlessBackend.hpp"
#include "platform/toolkit/CImageElement.hpp"
#include "platform/toolkit/CNullElement.hpp"
#include "platform/toolkit/CRectangleElement.hpp"
#include "platform/toolkit/CRowLayoutElement.hpp"
#include "platform/toolkit/CScrollAreaElement.hpp"
#include "platform/toolkit/CSystemIconProvider.hpp"
#include "platform/toolkit/CTextElement.hpp"
#include "platform/toolkit/CTextboxElement.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::CSharedPointer;

namespace {

constexpr auto ABS = CDynamicSize::SIZING_ABSOLUTE;
constexpr auto REL = CDynamicSize::SIZING_RELATIVE;
constexpr auto AUTO = CDynamicSize::SIZING_AUTO;

// Both buildPanel and BM_Lookup50Icons index this with i % 10, so the modulus has to change
// together with the number of names; with fewer than ten names the index would run past the end.
const char* const ICONS[] = {"utilities-terminal",
                             "folder",
                             "accessories-text-editor",
                             "image-x-generic",
                             "accessories-calculator",
                             "web-browser",
                             "preferences-system",
                             "help-browser",
                             "mail-unread",
                             "user-trash"};

// Handles to the parts the benchmarks touch later. The background is the root of the element tree
// and the box sits inside it, so adding the background to a window brings in the whole panel.
struct SPanel {
    CSharedPointer<CRectangleElement> background;
    CSharedPointer<CTextboxElement> box;
};

// Creates the elements one by one and joins them into a tree only at the end. The result belongs
// to no window yet: each caller adds the background to its window's root element before opening
// it.
SPanel buildPanel(IBackend& backend) {
    auto palette = backend.getPalette();
    SPanel p;
    // The colour functions capture the palette by value because the builder keeps them beyond this
    // call; a reference to the local variable would dangle once the panel is returned.
    p.background = CRectangleBuilder::begin()
                       ->color([palette] { return palette->color(0); })
                       ->rounding(palette->m_windowRounding)
                       ->borderColor([palette] { return palette->color(6).darken(0.2F); })
                       ->borderThickness(1)
                       ->size({REL, REL, {1, 1}})
                       ->commence();
    auto column = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->gap(4)->commence();
    column->setMargin(4);
    p.box =
        CTextboxBuilder::begin()->placeholder("Search...")->defaultText("fire")->size({REL, ABS, {1, 28}})->commence();
    auto separator = CRectangleBuilder::begin()
                         ->color([palette] { return palette->color(6).darken(0.2F); })
                         ->size({REL, ABS, {0.8, 1}})
                         ->commence();
    separator->setPositionFlag(IElement::POSITION_FLAG_HCENTER, true);
    // The height of 10 is only a starting value: setGrow lets the area take the height left in the
    // column, which is how a taller window shows more rows.
    auto scroll = CScrollAreaBuilder::begin()->size({REL, ABS, {1, 10}})->scrollY(true)->commence();
    scroll->setGrow(true);
    // The height follows the content, so the list can be taller than the scroll area around it.
    auto results = CColumnLayoutBuilder::begin()->size({REL, AUTO, {1, 1}})->gap(2)->commence();
    const float pt = CFontSize(CFontSize::FONT_SIZE_REFERENCE).ptSize();
    // Row height and icon side follow from the font size. With a pt of 11, h is 26 and s is 18.2;
    // the icon lookup then asks for the whole number 18 while the element keeps 18.2. Fifty such
    // rows with 49 gaps of 2 come to 1398, which fits the 1500 of the tall panel.
    const double h = 2 * pt + 4, s = 0.7 * h;
    for (int i = 0; i < 50; ++i) {
        // Only row 0 gets a visible fill, as a selected row would; the other rows have the same
        // rectangle with an alpha of 0.
        const bool active = i == 0;
        auto row =
            CRectangleBuilder::begin()
                ->color([palette, active] { return palette->color(6).darken(0.3F).withAlpha(active ? 0.4 : 0.0); })
                ->rounding(palette->m_itemRounding)
                ->size({REL, ABS, {1, h}})
                ->commence();
        auto layout = CRowLayoutBuilder::begin()->size({REL, REL, {1, 1}})->gap(4)->commence();
        layout->setMargin(4);
        auto icon = backend.systemIcons()->lookupIcon(ICONS[i % 10], static_cast<int>(s));
        // A name the icon theme lacks gets an empty element of the same size, so the labels stay
        // aligned and the layout is the same whichever icons are installed.
        CSharedPointer<IElement> iconElement;
        if (icon->found())
            iconElement = CImageBuilder::begin()->icon(icon)->size({ABS, ABS, {s, s}})->commence();
        else
            iconElement = CNullBuilder::begin()->size({ABS, ABS, {s, s}})->commence();
        iconElement->setPositionFlag(IElement::POSITION_FLAG_VCENTER, true);
        auto label = CTextBuilder::begin()
                         ->text("Result number " + std::to_string(i) + " with a label")
                         ->size({REL, REL, {1, 1}})
                         ->commence();
        label->setPositionFlag(IElement::POSITION_FLAG_LEFT, true);
        label->setPositionFlag(IElement::POSITION_FLAG_VCENTER, true);
        layout->addChild(iconElement);
        layout->addChild(label);
        row->addChild(layout);
        results->addChild(row);
    }
    // The order of the addChild calls on the column is the order from top to bottom: box,
    // separator, then the scrolling list.
    p.background->addChild(column);
    column->addChild(p.box);
    column->addChild(separator);
    column->addChild(scroll);
    scroll->addChild(results);
    return p;
}

// Shared body of the full-redraw benchmarks. The library may call it several times while it
// settles the iteration count, and each call builds its own backend, panel and window, so the
// first frame is drawn before the loop to keep that set-up cost out of the timing.
void redraw(benchmark::State& state, double scale, Zudorozid::Math::Vector2D size) {
    auto backend = IBackend::createHeadless({.scale = scale, .loadFonts = true});
    auto panel = buildPanel(*backend);
    auto window = CWindowBuilder::begin()->backend(backend)->preferredSize(size)->commence();
    window->m_rootElement->addChild(panel.background);
    window->open();
    panel.box->focus(true);
    backend->render(); // first frame: icons decoded, text shaped
    for (auto _ : state) {
        // A colour rebuild marks the whole panel for drawing again without a relayout.
        panel.background->rebuild()->commence();
        benchmark::DoNotOptimize(backend->render());
    }
    state.counters["frames"] = static_cast<double>(backend->frameCount());
}

void BM_FullRedraw(benchmark::State& state) {
    redraw(state, static_cast<double>(state.range(0)), {400, 260});
}
BENCHMARK(BM_FullRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Same work as BM_FullRedraw, but in a window 1500 high, so that rows which 260 would leave
// outside the scroll area are drawn too.
void BM_FullRedrawAllRowsVisible(benchmark::State& state) {
    redraw(state, static_cast<double>(state.range(0)), {400, 1500});
}
BENCHMARK(BM_FullRedrawAllRowsVisible)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Relayout after a new result list: the same rows, new labels.
void BM_RelabelAndRedraw(benchmark::State& state) {
    auto backend = IBackend::createHeadless({.scale = 1.0, .loadFonts = true});
    auto panel = buildPanel(*backend);
    auto window = CWindowBuilder::begin()->backend(backend)->preferredSize({400, 260})->commence();
    window->m_rootElement->addChild(panel.background);
    window->open();
    backend->render();
    // Collected once before the loop, so walking the tree is not timed. The pointers stay good
    // because rebuild changes the existing elements and the tree is not built again.
    std::vector<CSharedPointer<CTextElement>> labels;
    // A std::function rather than auto, since the lambda calls itself by name. It goes depth first
    // and takes every text element reachable through children(); the cast gives null for other
    // types, whose children are still visited.
    std::function<void(const CSharedPointer<IElement>&)> collect = [&](const CSharedPointer<IElement>& e) {
        if (auto t = std::dynamic_pointer_cast<CTextElement>(e))
            labels.push_back(t);
        for (const auto& c : e->children())
            collect(c);
    };
    collect(panel.background);
    size_t n = 0;
    for (auto _ : state) {
        // Counting up before use makes each pass's text differ from the last, starting with
        // "Another label 1", so there is always new text to lay out. Within one pass all labels
        // get the same string.
        ++n;
        for (auto& l : labels)
            l->rebuild()->text("Another label " + std::to_string(n))->commence();
        benchmark::DoNotOptimize(backend->render());
    }
}
BENCHMARK(BM_RelabelAndRedraw)->Unit(benchmark::kMillisecond);

// One typed character: the box's text changes and only the box is drawn again.
void BM_TypeAndRedraw(benchmark::State& state) {
    auto backend = IBackend::createHeadless({.scale = static_cast<double>(state.range(0)), .loadFonts = true});
    auto panel = buildPanel(*backend);
    auto window = CWindowBuilder::begin()->backend(backend)->preferredSize({400, 260})->commence();
    window->m_rootElement->addChild(panel.background);
    window->open();
    // The key presses below go to the backend, not to the box, so the box needs the focus to
    // receive them.
    panel.box->focus(true);
    backend->render();
    size_t n = 0;
    for (auto _ : state) {
        // Keeps the text short however many iterations run. It starts as "fire" and has 23
        // characters after pass 19; pass 20 empties it before its key, leaving one. The emptying
        // falls inside the timed part of that pass.
        if (++n % 20 == 0)
            panel.box->rebuild()->defaultText("")->commence();
        backend->pressKey(0x61, "a");
        benchmark::DoNotOptimize(backend->render());
    }
}
BENCHMARK(BM_TypeAndRedraw)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The theme name index, built from scratch over the installed themes (warm file-system cache).
void BM_IconIndex(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A new provider in each pass makes the index start from nothing. The time is set before
        // the provider goes out of scope, so destroying it is not counted.
        CSystemIconProvider provider;
        benchmark::DoNotOptimize(provider.waitForIndex());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_IconIndex)->UseManualTime()->Unit(benchmark::kMillisecond);

// 50 lookups of different names on a built index, each reading its file: what a first result
// list with icons costs.
void BM_Lookup50Icons(benchmark::State& state) {
    CSystemIconProvider provider;
    provider.waitForIndex();
    for (auto _ : state) {
        // Without this, every pass after the first would be answered from the cache. The sizes run
        // from 16 for i below 10 to 20 for i from 40 on, so no pair of name and size repeats
        // within a pass.
        provider.clearCache();
        for (int i = 0; i < 50; ++i) // five sizes of ten names: fifty lookups that miss the cache
            benchmark::DoNotOptimize(provider.lookupIcon(ICONS[i % 10], 16 + i / 10));
    }
}
BENCHMARK(BM_Lookup50Icons)->Unit(benchmark::kMillisecond);

void BM_OpenToFirstBuffer(benchmark::State& state) {
    if (!getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("needs WAYLAND_DISPLAY (run bench/ToolkitBench.py)");
        return;
    }
    auto backend = IBackend::create();
    if (!backend) {
        state.SkipWithError("no usable Wayland display");
        return;
    }
    auto panel = buildPanel(*backend);
    auto window = CWindowBuilder::begin()
                      ->backend(backend)
                      ->appClass("tessaly-bench")
                      ->preferredSize({400, 260})
                      ->anchor(15)
                      ->exclusiveZone(-1)
                      ->layer(3)
                      ->kbInteractive(2)
                      ->commence();
    window->m_rootElement->addChild(panel.background);
    bool committed = false;
    // Registered once for all passes, as the same window is opened again each time. The listener
    // only sets the flag; the wait below reads it after each turn of the loop.
    window->m_events.frameCommitted.registerStaticListener([&] { committed = true; });
    auto& loop = backend->loop();
    bool first = true;
    for (auto _ : state) {
        // Must be cleared before open(), or the value left by the previous pass would end the wait
        // at once.
        committed = false;
        const auto start = std::chrono::steady_clock::now();
        window->open();
        // A turn of the loop can end without a commit, for example after other events, so the flag
        // is checked again each time; a false return means that no commit can follow.
        while (!committed) {
            if (!loop.iterate(1000)) {
                state.SkipWithError("the loop ended");
                return;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        // The first pass is reported separately but is also one of the 200 in the average.
        if (first) {
            // The very first open also shapes the rows' text and decodes their icons.
            state.counters["first_open_ms"] = seconds * 1000.0;
            first = false;
        }
        state.SetIterationTime(seconds);
        // Closing comes after the end time was taken. The pending work is then drained, so that it
        // does not run into the next pass's measurement.
        window->close();
        loop.runUntilIdle();
    }
}
// The fixed count means the function is not called again to find an iteration count, so
// first_open_ms comes from the first open of this panel. UseManualTime makes the library report
// the times set in the loop, without the closing.
BENCHMARK(BM_OpenToFirstBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
