// A launcher-like panel on the layer shell: a search box over rows that filter as you type.
//
// Reads commands on standard input, one per line: "open", "close", "toggle", "quit".
// Prints what happens on standard output, one line each: "opened", "closed", "frame",
// "edited <text>", "key <keysym hex>", "selected <label>", "scale <pixels per unit>" (when a
// frame is drawn at a new scale).

#include <cstdio>
#include <fmt/format.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/toolkit/CColumnLayoutElement.hpp"
#include "platform/toolkit/CImageElement.hpp"
#include "platform/toolkit/CNullElement.hpp"
#include "platform/toolkit/CRectangleElement.hpp"
#include "platform/toolkit/CRowLayoutElement.hpp"
#include "platform/toolkit/CScrollAreaElement.hpp"
#include "platform/toolkit/CTextElement.hpp"
#include "platform/toolkit/CTextboxElement.hpp"
#include "platform/toolkit/IBackend.hpp"
#include "platform/util/StringUtils.hpp"
#include "ui/ToolkitLogging.hpp"

using namespace Vazarovizid;
using Zudorozid::Memory::CSharedPointer;

namespace {

// Joins text and newline first so that the line goes out in one write, with no stdio buffer to
// hold it back from a reader on a pipe.
void say(const std::string& line) {
    const std::string out = line + "\n";
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, out.data(), out.size());
}

// One entry's state. The background is the row's outermost element, the one put into and taken out
// of the list; its colour function reads the flag.
struct SRow {
    std::string label;
    CSharedPointer<CRectangleElement> background;
    bool selected = false;
};

// Label and icon name; the rows appear in this order.
const std::vector<std::pair<std::string, std::string>> ENTRIES = {
    {"Terminal", "utilities-terminal"},
    {"Files", "folder"},
    {"Text Editor", "accessories-text-editor"},
    {"Image Viewer", "image-x-generic"},
    {"Calculator", "accessories-calculator"},
    {"Web Browser", "web-browser"},
    {"Settings", "preferences-system"},
    {"Help", "help-browser"},
    {"Mail", "mail-unread"},
    {"Trash", "user-trash"},
    {"Music", "audio-x-generic"},
    {"No Icon Here", "no-such-icon-anywhere"},
};

} // namespace

// Builds the element tree, then the window around it, then the listeners and the command reader,
// and finally runs the loop. The callbacks capture locals of this function by reference, so those
// must outlive every call made from the loop.
int main() {
    // The toolkit writes nothing itself: its complaints go where the launcher puts its own.
    routeToolkitLog();
    auto backend = IBackend::create();
    if (!backend)
        return 1;
    // Asks the backend anew at each call, so the colour functions below follow its current
    // palette, while the roundings are plain values read once when an element is built.
    auto palette = [backend] { return backend->getPalette(); };

    auto background = CRectangleBuilder::begin()
                          ->color([palette] { return palette()->color(CPalette::COLOR_BACKGROUND); })
                          ->rounding(palette()->m_windowRounding)
                          ->borderColor([palette] { return palette()->color(CPalette::COLOR_ACCENT).darken(0.2F); })
                          ->borderThickness(1)
                          ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}})
                          ->commence();
    auto column = CColumnLayoutBuilder::begin()
                      ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}})
                      ->gap(4)
                      ->commence();
    column->setMargin(4);
    auto separator = CRectangleBuilder::begin()
                         ->color([palette] { return palette()->color(CPalette::COLOR_ACCENT).darken(0.2F); })
                         ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, {0.8, 1}})
                         ->commence();
    separator->setPositionFlag(IElement::POSITION_FLAG_HCENTER, true);
    auto scroll = CScrollAreaBuilder::begin()
                      ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, {1, 10}})
                      ->scrollY(true)
                      ->commence();
    scroll->setGrow(true);
    // The height is automatic, unlike that of the scroll area around it, so the list can be taller
    // than what is visible.
    auto results = CColumnLayoutBuilder::begin()
                       ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_AUTO, {1, 1}})
                       ->gap(2)
                       ->commence();

    const float pt = CFontSize(CFontSize::FONT_SIZE_REFERENCE).ptSize();
    // The row follows the font size: at 10 points it is 24 high, and the icon side below is 0.7 *
    // 24 = 16.8.
    const double rowH = 2 * pt + 4;
    // Keeps all rows for the whole run; filtering only changes which of them are in the list.
    std::vector<std::shared_ptr<SRow>> rows;
    for (const auto& [label, iconName] : ENTRIES) {
        auto row = std::make_shared<SRow>();
        row->label = label;
        // The row owns its background, and the background keeps the colour function. A shared
        // pointer captured there would close a cycle and neither would be freed.
        std::weak_ptr<SRow> weak = row;
        row->background = CRectangleBuilder::begin()
                              ->color([palette, weak] {
                                  auto r = weak.lock();
                                  // The highlight is always computed and only its alpha changes,
                                  // so an unselected row, or one already gone, is fully
                                  // transparent.
                                  return palette()
                                      ->color(CPalette::COLOR_ACCENT)
                                      .darken(0.3F)
                                      .withAlpha(r && r->selected ? 0.4 : 0.0);
                              })
                              ->rounding(palette()->m_itemRounding)
                              ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, {1, rowH}})
                              ->commence();
        auto layout = CRowLayoutBuilder::begin()
                          ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}})
                          ->gap(4)
                          ->commence();
        layout->setMargin(4);
        const double side = 0.7 * rowH;
        // The lookup takes a whole number, so a side of 16.8 asks for 16 while the element keeps
        // 16.8.
        auto icon = backend->systemIcons()->lookupIcon(iconName, static_cast<int>(side));
        // Without an icon a blank of the same size takes its place, so the labels stay aligned.
        if (icon && icon->found())
            layout->addChild(CImageBuilder::begin()
                                 ->icon(icon)
                                 ->size({CDynamicSize::SIZING_ABSOLUTE, CDynamicSize::SIZING_ABSOLUTE, {side, side}})
                                 ->commence());
        else
            layout->addChild(CNullBuilder::begin()
                                 ->size({CDynamicSize::SIZING_ABSOLUTE, CDynamicSize::SIZING_ABSOLUTE, {side, side}})
                                 ->commence());
        // Both branches above added exactly one child, so front() exists and is the icon or its
        // blank.
        layout->children().front()->setPositionFlag(IElement::POSITION_FLAG_VCENTER, true);
        auto text = CTextBuilder::begin()
                        ->text(label)
                        ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, {1, 1}})
                        ->commence();
        text->setPositionFlag(IElement::POSITION_FLAG_LEFT, true);
        text->setPositionFlag(IElement::POSITION_FLAG_VCENTER, true);
        layout->addChild(text);
        row->background->addChild(layout);
        rows.push_back(row);
    }

    // The rows matching the latest query, in the order of ENTRIES. The index selected counts in
    // this list, not in rows, and is 0 even when the list is empty.
    std::vector<std::shared_ptr<SRow>> shown;
    size_t selected = 0;
    // Brings the flags in line with selected and rebuilds only rows whose flag changed: a step
    // from row 2 to row 3 touches two. Call it after each change of selected.
    auto refresh = [&] {
        for (size_t i = 0; i < shown.size(); ++i) {
            const bool sel = i == selected;
            if (shown[i]->selected != sel) {
                shown[i]->selected = sel;
                // The colour function reads the flag; a rebuild asks for a redraw.
                shown[i]->background->rebuild()->commence();
            }
        }
    };
    // Matches the query anywhere in the label, ignoring ASCII case: "te" leaves Terminal and Text
    // Editor. An empty query is found in every label, so it shows all rows.
    auto filter = [&](const std::string& query) {
        results->clearChildren();
        shown.clear();
        const std::string q = Zudorozid::String::toLowerAscii(query);
        for (auto& r : rows) {
            r->selected = false;
            if (Zudorozid::String::toLowerAscii(r->label).find(q) != std::string::npos) {
                results->addChild(r->background);
                shown.push_back(r);
            }
        }
        // The old index could now mean another row or lie past the end, so selection and scroll
        // position both return to the top before refresh marks the row.
        selected = 0;
        scroll->setScroll({0, 0});
        refresh();
    };

    auto box = CTextboxBuilder::begin()
                   ->placeholder("Search...")
                   ->onTextEdited([&](CSharedPointer<CTextboxElement>, const std::string& text) {
                       say("edited " + text);
                       filter(text);
                   })
                   ->size({CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, {1, 28}})
                   ->multiline(false)
                   ->commence();

    background->addChild(column);
    column->addChild(box);
    column->addChild(separator);
    column->addChild(scroll);
    scroll->addChild(results);

    auto window = CWindowBuilder::begin()
                      ->appClass("tessaly-demo")
                      ->type(WINDOW_TYPE_LAYER)
                      ->preferredSize({400, 260})
                      ->anchor(15)
                      ->exclusiveZone(-1)
                      ->layer(3)
                      ->kbInteractive(1)
                      ->commence();
    if (!window)
        return 1;
    window->m_rootElement->addChild(background);

    // The first flag is reset at each opening, so "frame" comes once per opening. The scale is
    // kept for the whole run, so reopening at the same scale does not print it again.
    bool frameReported = false;
    double reportedScale = 0;
    window->m_events.frameCommitted.registerStaticListener([&] {
        if (!frameReported) {
            frameReported = true;
            say("frame");
        }
        if (window->scale() != reportedScale) {
            reportedScale = window->scale();
            say(fmt::format("scale {}", reportedScale));
        }
    });

    // Does nothing when the window is already in the wanted state, so a repeated "open" neither
    // clears the text nor prints a line.
    auto setOpen = [&](bool open) {
        if (open == window->isOpen())
            return;
        if (open) {
            box->rebuild()->defaultText("")->commence();
            // Called directly, so the full list is back whether or not resetting the text counts
            // as an edit.
            filter("");
            // Cleared before the window opens, so that no frame of the new opening can be missed.
            frameReported = false;
            window->open();
            box->focus(true);
            say("opened");
        } else {
            window->close();
            say("closed");
        }
    };

    window->m_events.keyboardKey.registerStaticListener([&](const Input::SKeyboardKeyEvent& e) {
        if (!e.pressed)
            return;
        // Reported before the key is acted on, in bare lower-case hex: Escape gives "key ff1b".
        say(fmt::format("key {:x}", e.keysym));
        switch (e.keysym) {
            // Only closes the window; the loop goes on and "open" brings it back.
            case XKB_KEY_Escape: setOpen(false); break;
            case XKB_KEY_Up:
                // The index is unsigned: going below 0 would wrap to a huge value. The selection
                // stops at both ends.
                if (selected > 0)
                    --selected;
                refresh();
                break;
            case XKB_KEY_Down:
                // Written as an addition because size() - 1 would wrap on an empty list.
                if (selected + 1 < shown.size())
                    ++selected;
                refresh();
                break;
            case XKB_KEY_Return:
            case XKB_KEY_KP_Enter:
                // Fails when nothing matches, as selected is then 0 and so is the size. The window
                // stays open after a selection.
                if (selected < shown.size())
                    say("selected " + shown[selected]->label);
                break;
            default: break;
        }
    });
    window->m_events.closed.registerStaticListener([&] { say("closed"); });

    // Holds an unfinished line between reads: "op" followed by "en\n" still makes one "open", and
    // several lines in one read are run in turn.
    std::string pending;
    backend->addFd(STDIN_FILENO, [&] {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
        // End of input or an error stops only the commands; the window keeps working. An ended
        // pipe stays readable, so leaving it registered would call this again and again.
        if (n <= 0) {
            backend->removeFd(STDIN_FILENO);
            return;
        }
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string cmd = Zudorozid::String::trim(pending.substr(0, nl));
            pending.erase(0, nl + 1);
            if (cmd == "open")
                setOpen(true);
            else if (cmd == "close")
                setOpen(false);
            else if (cmd == "toggle")
                setOpen(!window->isOpen());
            else if (cmd == "quit")
                backend->exitLoop();
        }
    });

    // Comes after all listeners are registered, so the first opening is reported like later ones.
    // The loop then runs until "quit" ends it.
    setOpen(true);
    backend->enterLoop();
    return 0;
}
