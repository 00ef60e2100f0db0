#include <cmath>
#include <gtest/gtest.h>

#include "platform/toolkit/CColumnLayoutElement.hpp"
#include "platform/toolkit/CHeadlessBackend.hpp"
#include "platform/toolkit/CNullElement.hpp"
#include "platform/toolkit/CRectangleElement.hpp"
#include "platform/toolkit/CRowLayoutElement.hpp"
#include "platform/toolkit/CScrollAreaElement.hpp"
#include "platform/toolkit/CTextElement.hpp"

using namespace Vazarovizid;
using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;

namespace {

constexpr auto ABS = CDynamicSize::SIZING_ABSOLUTE;
constexpr auto REL = CDynamicSize::SIZING_RELATIVE;
constexpr auto AUTO = CDynamicSize::SIZING_AUTO;

CSharedPointer<CNullElement> box(double w, double h, CDynamicSize::eSizingType tw = ABS,
                                 CDynamicSize::eSizingType th = ABS) {
    return CNullBuilder::begin()->size({tw, th, {w, h}})->commence();
}

CSharedPointer<CRectangleElement> solid(uint32_t argb, CDynamicSize size) {
    return CRectangleBuilder::begin()->color([argb] { return CZelkColor::fromARGB(argb); })->size(size)->commence();
}

// A headless window of 200 × 100 units with `content` as its only element.
struct SFixture {
    CSharedPointer<CHeadlessBackend> backend = IBackend::createHeadless({.scale = 1.0, .loadFonts = false});
    CSharedPointer<IWindow> window;

    explicit SFixture(const CSharedPointer<IElement>& content, Vector2D size = {200, 100}) {
        window = CWindowBuilder::begin()->backend(backend)->preferredSize(size)->commence();
        window->m_rootElement->addChild(content);
        window->open();
    }
};

} // namespace

// A column stacks children top to bottom inside its margin, with the gap between them only;
// relative widths are fractions of the width inside the margin.
TEST(ToolkitLayout, ColumnGapMarginAndRelativeWidth) {
    auto column = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->gap(5)->commence();
    column->setMargin(4);
    auto a = box(0.5, 10, REL, ABS);
    auto b = box(30, 20);
    column->addChild(a);
    column->addChild(b);
    SFixture f(column);

    EXPECT_EQ(a->position(), Vector2D(4, 4));
    EXPECT_EQ(a->size(), Vector2D(96, 10));
    EXPECT_EQ(b->position(), Vector2D(4, 19));
    EXPECT_EQ(b->size(), Vector2D(30, 20));
    EXPECT_EQ(column->size(), Vector2D(200, 100));
}

// Growing children share what the others leave; relative children that would overflow
// shrink to what is left, so the last one ends at the layout's edge.
TEST(ToolkitLayout, GrowAndRelativeShrink) {
    auto column = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->gap(2)->commence();
    auto top = box(1, 10, REL, ABS);
    auto middle = box(1, 10, REL, ABS);
    auto bottom = box(1, 10, REL, ABS);
    middle->setGrow(true);
    column->addChild(top);
    column->addChild(middle);
    column->addChild(bottom);
    SFixture f(column);
    EXPECT_EQ(middle->size().y, 100 - 10 - 10 - 2 * 2);
    EXPECT_EQ(bottom->position().y, 100 - 10);

    auto row = CRowLayoutBuilder::begin()->size({REL, REL, {1, 1}})->gap(4)->commence();
    auto icon = box(50, 20);
    auto label = box(1, 1, REL, REL);
    row->addChild(icon);
    row->addChild(label);
    SFixture g(row);
    EXPECT_EQ(label->position().x, 54);
    EXPECT_EQ(label->size(), Vector2D(200 - 54, 100));
}

// An automatic size is the content's: a column as tall as its rows and gaps, a text as wide
// as its words.
TEST(ToolkitLayout, AutomaticSizes) {
    auto outer = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->commence();
    auto column = CColumnLayoutBuilder::begin()->size({REL, AUTO, {1, 1}})->gap(2)->commence();
    for (int i = 0; i < 3; ++i)
        column->addChild(box(1, 30, REL, ABS));
    outer->addChild(column);
    auto shortText = CTextBuilder::begin()->text("ab")->commence();
    auto longText = CTextBuilder::begin()->text("ab ab ab ab")->commence();
    outer->addChild(shortText);
    outer->addChild(longText);
    SFixture f(outer, {300, 300});

    EXPECT_EQ(column->size(), Vector2D(300, 94));
    EXPECT_GT(shortText->size().x, 0);
    EXPECT_GT(shortText->size().y, 0);
    EXPECT_GT(longText->size().x, shortText->size().x * 3);
    EXPECT_EQ(longText->size().y, shortText->size().y);
    EXPECT_EQ(shortText->position().y, 94);
}

// Flag 1 centres across a column, flag 2 across a row; in a plain parent both centre and
// flag 4 keeps the element at the left edge.
TEST(ToolkitLayout, PositionFlags) {
    struct SCase {
        const char* what;
        uint32_t flags;
        bool inRow;
        Vector2D expected;
    };
    const SCase cases[] = {
        {"column, centred horizontally", IElement::POSITION_FLAG_HCENTER, false, {75, 0}},
        {"row, centred vertically", IElement::POSITION_FLAG_VCENTER, true, {0, 40}},
        {"row, left and centred vertically",
         IElement::POSITION_FLAG_LEFT | IElement::POSITION_FLAG_VCENTER,
         true,
         {0, 40}},
        {"column, no flag", 0, false, {0, 0}},
    };
    for (const auto& c : cases) {
        CSharedPointer<IElement> parent;
        if (c.inRow)
            parent = CRowLayoutBuilder::begin()->size({REL, REL, {1, 1}})->commence();
        else
            parent = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->commence();
        auto child = box(50, 20);
        for (uint32_t flag = 1; flag <= 32; flag <<= 1) {
            if (c.flags & flag)
                child->setPositionFlag(static_cast<IElement::ePositionFlag>(flag), true);
        }
        parent->addChild(child);
        SFixture f(parent);
        EXPECT_EQ(child->position(), c.expected) << c.what;
    }

    auto plain = solid(0xFF000000, {REL, REL, {1, 1}});
    auto centred = box(50, 20);
    centred->setPositionFlag(IElement::POSITION_FLAG_HCENTER, true);
    centred->setPositionFlag(IElement::POSITION_FLAG_VCENTER, true);
    plain->addChild(centred);
    SFixture f(plain);
    EXPECT_EQ(centred->position(), Vector2D(75, 40));
}

// Scrolling moves the children, stays within the content, and nothing of the content is drawn
// outside the scroll area.
TEST(ToolkitLayout, ScrollOffsetClampAndClipping) {
    constexpr uint32_t BLUE = 0xFF0000FF, RED = 0xFFFF0000;
    auto background = solid(BLUE, {REL, REL, {1, 1}});
    auto column = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->commence();
    auto scroll = CScrollAreaBuilder::begin()->size({REL, ABS, {1, 50}})->scrollY(true)->commence();
    auto list = CColumnLayoutBuilder::begin()->size({REL, AUTO, {1, 1}})->commence();
    std::vector<CSharedPointer<CRectangleElement>> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(solid(RED, {REL, ABS, {1, 30}}));
        list->addChild(rows.back());
    }
    scroll->addChild(list);
    column->addChild(scroll);
    background->addChild(column);
    SFixture f(background);

    EXPECT_EQ(scroll->contentExtent().y, 300);
    scroll->setScroll({0, 45});
    EXPECT_EQ(scroll->getCurrentScroll(), Vector2D(0, 45));
    EXPECT_EQ(rows[2]->position().y, 60 - 45);
    scroll->setScroll({0, 1000});
    EXPECT_EQ(scroll->getCurrentScroll(), Vector2D(0, 250));
    scroll->setScroll({0, -5});
    EXPECT_EQ(scroll->getCurrentScroll(), Vector2D(0, 0));
    scroll->setScroll({0, std::nan("")});
    EXPECT_EQ(scroll->getCurrentScroll(), Vector2D(0, 0));

    scroll->setScroll({0, 45});
    f.backend->runUntilIdle();
    EXPECT_EQ(f.backend->pixelAt(100, 10), RED);
    EXPECT_EQ(f.backend->pixelAt(100, 49), RED);
    // The rows go on below the area; the window's background shows there.
    EXPECT_EQ(f.backend->pixelAt(100, 50), BLUE);
    EXPECT_EQ(f.backend->pixelAt(100, 90), BLUE);

    // The wheel scrolls the area under the pointer.
    f.backend->injectPointerMotion({100, 20});
    f.backend->injectAxis(0, 30);
    EXPECT_EQ(scroll->getCurrentScroll(), Vector2D(0, 75));
}

// Children keep the order they were added in; adding again moves to the end, removal and
// clearing detach.
TEST(ToolkitLayout, ChildrenOrder) {
    auto column = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->commence();
    auto a = box(10, 10), b = box(10, 10), c = box(10, 10);
    column->addChild(a);
    column->addChild(b);
    column->addChild(c);
    SFixture f(column);
    EXPECT_EQ(b->position().y, 10);

    column->removeChild(a);
    EXPECT_EQ(b->position().y, 0);
    EXPECT_EQ(a->parent(), nullptr);
    column->addChild(b);
    ASSERT_EQ(column->children().size(), 2U);
    EXPECT_EQ(column->children()[0], c);
    EXPECT_EQ(b->position().y, 10);

    column->addChild(column); // an element cannot hold itself or an ancestor
    b->addChild(column);
    EXPECT_EQ(column->children().size(), 2U);
    EXPECT_TRUE(b->children().empty());

    auto other = CColumnLayoutBuilder::begin()->commence();
    other->addChild(c); // moves it out of `column`
    EXPECT_EQ(column->children().size(), 1U);
    column->clearChildren();
    EXPECT_TRUE(column->children().empty());
    EXPECT_EQ(b->parent(), nullptr);
}

// rebuild() changes the same element; colours are asked for when drawing, so a colour function
// that reads state follows it; darken keeps alpha and scales the channels.
TEST(ToolkitLayout, RebuildInPlaceAndColourFunctions) {
    CZelkColor colour = CZelkColor::fromARGB(0xFF00FF00);
    auto rect = CRectangleBuilder::begin()->color([&colour] { return colour; })->size({ABS, ABS, {40, 40}})->commence();
    SFixture f(rect);
    f.backend->runUntilIdle();
    EXPECT_EQ(f.backend->pixelAt(10, 10), 0xFF00FF00U);

    colour = CZelkColor::fromARGB(0xFFFFFFFF).darken(0.5F);
    auto same = rect->rebuild()->size({ABS, ABS, {60, 40}})->commence();
    EXPECT_EQ(same, rect);
    EXPECT_EQ(rect->size(), Vector2D(60, 40));
    f.backend->runUntilIdle();
    const uint32_t px = f.backend->pixelAt(50, 10);
    EXPECT_EQ(px >> 24, 0xFFU);
    EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 128, 1);

    const CZelkColor half = CZelkColor(1, 0.5, 0, 0.25).darken(0.2F);
    EXPECT_NEAR(half.r, 0.8, 1e-6);
    EXPECT_NEAR(half.g, 0.4, 1e-6);
    EXPECT_DOUBLE_EQ(half.a, 0.25);
    EXPECT_EQ(CZelkColor(1, 1, 1).darken(7).r, 0);
}

// The window draws only when something changed.
TEST(ToolkitLayout, RedrawsOnlyAfterChanges) {
    auto rect = solid(0xFF336699, {REL, REL, {1, 1}});
    SFixture f(rect);
    f.backend->runUntilIdle();
    const size_t frames = f.backend->frameCount();
    f.backend->runUntilIdle();
    f.backend->render();
    EXPECT_EQ(f.backend->frameCount(), frames);
    rect->rebuild()->rounding(4)->commence();
    f.backend->runUntilIdle();
    EXPECT_EQ(f.backend->frameCount(), frames + 1);
}

// A change that moves nothing redraws only its own box; a relayout redraws everything.
TEST(ToolkitLayout, RedrawsOnlyTheChangedBox) {
    auto background = solid(0xFF000080, {REL, REL, {1, 1}});
    uint32_t colour = 0xFF00FF00;
    auto small = CRectangleBuilder::begin()
                     ->color([&colour] { return CZelkColor::fromARGB(colour); })
                     ->size({ABS, ABS, {20, 20}})
                     ->commence();
    background->addChild(small);
    SFixture f(background);
    cairo_surface_t* s = f.backend->render();
    ASSERT_NE(s, nullptr);

    // Scribble on the frame far from the small box, as a stand-in for stale pixels.
    auto poke = [&](int x, int y, uint32_t v) {
        cairo_surface_flush(s);
        reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] = v;
        cairo_surface_mark_dirty(s);
    };
    poke(150, 80, 0xFFFFFFFF);
    colour = 0xFFFF0000;
    small->rebuild()->commence();
    f.backend->runUntilIdle();
    EXPECT_EQ(f.backend->pixelAt(10, 10), 0xFFFF0000U);
    EXPECT_EQ(f.backend->pixelAt(150, 80), 0xFFFFFFFFU) << "drawn again although nothing changed there";

    small->rebuild()->size({ABS, ABS, {30, 30}})->commence();
    f.backend->runUntilIdle();
    EXPECT_EQ(f.backend->pixelAt(150, 80), 0xFF000080U);
    EXPECT_EQ(f.backend->pixelAt(25, 25), 0xFFFF0000U);
}

// A click goes to the deepest element under the pointer and bubbles up until one takes it.
TEST(ToolkitLayout, ClicksBubbleToTheElementThatTakesThem) {
    struct CClickable : CRectangleElement {
        using CRectangleElement::CRectangleElement;
        std::vector<bool> presses;
        bool onButton(const Vector2D&, uint32_t, bool pressed) override {
            presses.push_back(pressed);
            return true;
        }
    };
    CRectangleElement::SData data;
    data.size = {ABS, ABS, {100, 50}};
    auto row = Zudorozid::Memory::makeShared<CClickable>(data);
    auto label = CTextBuilder::begin()->text("label")->size({REL, REL, {1, 1}})->commence();
    row->setMargin(10);
    row->addChild(label);
    auto column = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->commence();
    column->addChild(box(10, 20));
    column->addChild(row);
    SFixture f(column);

    f.backend->injectPointerMotion({50, 45}); // on the label inside the row
    f.backend->injectPointerButton(0x110, true);
    f.backend->injectPointerButton(0x110, false);
    f.backend->injectPointerMotion({150, 45}); // beside the row
    f.backend->injectPointerButton(0x110, true);
    EXPECT_EQ(row->presses, (std::vector<bool>{true, false}));
}

// Removing an element under the pointer, then destroying it, leaves the window nothing
// dangling to talk to.
TEST(ToolkitLayout, DetachedElementsAreForgotten) {
    struct CHoverable : CRectangleElement {
        using CRectangleElement::CRectangleElement;
        int* hovers;
        void onHover(bool) override { ++*hovers; }
    };
    int hovers = 0;
    CRectangleElement::SData data;
    data.size = {ABS, ABS, {50, 50}};
    auto target = Zudorozid::Memory::makeShared<CHoverable>(data);
    target->hovers = &hovers;
    auto column = CColumnLayoutBuilder::begin()->size({REL, REL, {1, 1}})->commence();
    column->addChild(target);
    SFixture f(column);
    f.backend->injectPointerMotion({10, 10});
    EXPECT_EQ(hovers, 1);
    column->removeChild(target);
    target.reset();
    f.backend->injectPointerMotion({20, 20});
    f.backend->injectPointerButton(0x110, true);
    EXPECT_EQ(hovers, 1);
}
