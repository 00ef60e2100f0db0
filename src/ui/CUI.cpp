#include "ui/CUI.hpp"

#include <algorithm>
#include <cmath>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "core/CConfigManager.hpp"
#include "core/CSimpleConfigValue.hpp"
#include "core/Localisation.hpp"
#include "core/Log.hpp"
#include "ipc/CServerIPCSocket.hpp"
#include "platform/toolkit/CFontSize.hpp"
#include "platform/toolkit/CWindowBuilder.hpp"
#include "platform/toolkit/TextRendering.hpp"
#include "platform/util/CProcess.hpp"
#include "query/CQueryProcessor.hpp"
#include "ui/ThemeSettings.hpp"
#include "ui/ToolkitLogging.hpp"

using namespace Vazarovizid;
using Zudorozid::Math::Vector2D;
using Zudorozid::Memory::CSharedPointer;
using Zudorozid::Memory::makeShared;

namespace {

constexpr double RESULTS_GAP = 2;
constexpr double MAIN_GAP = 4;
constexpr double SEPARATOR_HEIGHT = 1;
constexpr double PROMPT_GAP = 6;

// Layer-shell numbers: all four edges anchored centres the panel at its preferred size.
constexpr uint32_t ANCHOR_ALL_EDGES = 1 | 2 | 4 | 8;
constexpr int32_t IGNORE_EXCLUSIVE_ZONES = -1;
constexpr uint32_t LAYER_OVERLAY = 3;
constexpr uint32_t KEYBOARD_EXCLUSIVE = 1;
constexpr uint32_t KEYBOARD_ON_DEMAND = 2;

CDynamicSize makeSize(CDynamicSize::eSizingType x, CDynamicSize::eSizingType y, double w, double h) {
    return CDynamicSize(x, y, Vector2D{w, h});
}

// The search box is a little taller than a row: 28 at the default 11 points.
CDynamicSize searchBoxSize(float pt) {
    return makeSize(CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, 1.0, 2.0 * pt + 6.0);
}

} // namespace

CUI::CUI(bool openOnStart, SWindowParts parts)
    : m_parts(std::move(parts)), m_openOnStart(openOnStart), m_self(std::make_shared<CUI*>(this)) {
    routeToolkitLog();
    // Read once: a later configuration reload does not refocus an existing window. The look
    // (the window's size among it) is read again at every opening.
    const auto grabFocus = CSimpleConfigValue<Zelklang::INT>("general:grab_focus").get();

    m_backend = IBackend::create();
    if (!m_backend)
        return;
    m_rowRounding = m_backend->getPalette()->m_itemRounding;
    applyTheme(ThemeSettings::read());

    const std::weak_ptr<IBackend> weakBackend = m_backend;
    auto palette = [weakBackend] { return IBackend::paletteOf(weakBackend); };
    auto frameColor = [theme = m_theme] { return theme->border; };

    m_background = CRectangleBuilder::begin()
                       ->color([palette] { return palette()->color(CPalette::COLOR_BACKGROUND); })
                       ->rounding(m_theme->rounding)
                       ->borderColor(frameColor)
                       ->borderThickness(m_theme->borderWidth)
                       ->size(makeSize(CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, 1.0, 1.0))
                       ->commence();

    m_mainColumn = CColumnLayoutBuilder::begin()
                       ->size(makeSize(CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_RELATIVE, 1.0, 1.0))
                       ->gap(MAIN_GAP)
                       ->commence();
    m_mainColumn->setMargin(static_cast<float>(m_theme->padding));

    const std::weak_ptr<CUI*> self = m_self;
    m_backend->m_keyboardLayoutsChanged.registerStaticListener([self] {
        if (auto ui = self.lock(); ui && *ui)
            (*ui)->onKeyboardLayoutsChanged();
    });
    if (m_backend->keyboardLayouts())
        onKeyboardLayoutsChanged();

    m_searchBox = CTextboxBuilder::begin()
                      ->placeholder(localise(SEARCH_PLACEHOLDER, {}))
                      ->onTextEdited([self](CSharedPointer<CTextboxElement>, const std::string& text) {
                          if (auto ui = self.lock(); ui && *ui)
                              (*ui)->onTextEdited(text);
                      })
                      ->size(searchBoxSize(m_theme->fontPt))
                      ->multiline(false)
                      ->commence();

    m_prompt = CTextBuilder::begin()
                   ->text("")
                   ->color([theme = m_theme] { return theme->prompt; })
                   ->size(makeSize(CDynamicSize::SIZING_AUTO, CDynamicSize::SIZING_RELATIVE, 1.0, 1.0))
                   ->commence();
    m_prompt->setPositionMode(IElement::POSITION_MODE_AUTO);
    m_prompt->setPositionFlag(IElement::POSITION_FLAG_VCENTER, true);
    m_searchRow = CRowLayoutBuilder::begin()->size(searchBoxSize(m_theme->fontPt))->gap(PROMPT_GAP)->commence();
    m_searchRow->addChild(m_searchBox);

    m_separator = CRectangleBuilder::begin()
                      ->color(frameColor)
                      ->size(makeSize(CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, 0.8, 1.0))
                      ->commence();
    m_separator->setPositionMode(IElement::POSITION_MODE_AUTO);
    m_separator->setPositionFlag(IElement::POSITION_FLAG_HCENTER, true);

    // The 10 is only a starting height: the area grows into what the column leaves, in whole
    // rows.
    m_scrollArea = CScrollAreaBuilder::begin()
                       ->size(makeSize(CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_ABSOLUTE, 1.0, 10.0))
                       ->scrollY(true)
                       ->stepY(rowPitch())
                       ->commence();
    m_scrollArea->setGrow(true);

    m_resultsColumn = CColumnLayoutBuilder::begin()
                          ->size(makeSize(CDynamicSize::SIZING_RELATIVE, CDynamicSize::SIZING_AUTO, 1.0, 1.0))
                          ->gap(RESULTS_GAP)
                          ->commence();

    m_background->addChild(m_mainColumn);
    m_mainColumn->addChild(m_searchRow);
    m_mainColumn->addChild(m_separator);
    m_mainColumn->addChild(m_scrollArea);
    m_scrollArea->addChild(m_resultsColumn);

    m_window = CWindowBuilder::begin()
                   ->backend(m_backend)
                   ->appClass("tessaly")
                   ->type(WINDOW_TYPE_LAYER)
                   ->preferredSize(panelSize())
                   ->anchor(ANCHOR_ALL_EDGES)
                   ->exclusiveZone(IGNORE_EXCLUSIVE_ZONES)
                   ->layer(LAYER_OVERLAY)
                   ->kbInteractive(grabFocus != 0 ? KEYBOARD_EXCLUSIVE : KEYBOARD_ON_DEMAND)
                   ->commence();
    if (!m_window)
        return;

    m_window->m_rootElement->addChild(m_background);

    m_window->m_events.keyboardKey.registerStaticListenerInternal(
        Zudorozid::Signal::CSignalT<Input::SKeyboardKeyEvent>::mkHandler([self](const Input::SKeyboardKeyEvent& event) {
            if (auto ui = self.lock(); ui && *ui)
                (*ui)->onKey(event);
        }));
    // The compositor took the surface away (its output is gone): record the close, or the next
    // open request would find the window "open" and do nothing.
    m_window->m_events.closed.registerStaticListener([self] {
        if (auto ui = self.lock(); ui && *ui)
            (*ui)->setWindowOpen(false);
    });
}

void CUI::applyTheme(const STheme& next) {
    // The toolkit's elements read the palette when they draw: the text colours, the search
    // box, the default font and its size.
    auto palette = m_backend->getPalette();
    palette->m_colors[CPalette::COLOR_BACKGROUND] = next.background;
    palette->m_colors[CPalette::COLOR_BASE] = next.searchBackground;
    palette->m_colors[CPalette::COLOR_TEXT] = next.text;
    palette->m_colors[CPalette::COLOR_TEXT_DIM] = next.placeholder;
    palette->m_windowRounding = next.rounding;
    // Rows and the search box are never rounder than the panel around them.
    palette->m_itemRounding = std::min(m_rowRounding, next.rounding);
    palette->m_defaultFontFamily = next.fontFamily;
    palette->m_fontSizePt = next.fontPt;

    const STheme before = *m_theme;
    *m_theme = next;
    if (!m_window)
        return; // still being built: the elements take the theme as they are made
    if (before.rounding != next.rounding || before.borderWidth != next.borderWidth)
        m_background->rebuild()->rounding(next.rounding)->borderThickness(next.borderWidth)->commence();
    if (before.padding != next.padding)
        m_mainColumn->setMargin(static_cast<float>(next.padding));
    if (before.fontPt != next.fontPt) {
        m_searchBox->rebuild()->size(searchBoxSize(next.fontPt))->commence();
        m_searchRow->rebuild()->size(searchBoxSize(next.fontPt))->commence();
        m_scrollArea->rebuild()->stepY(rowPitch())->commence();
    }
    if (!(before.windowSize == next.windowSize) || before.fontPt != next.fontPt || before.padding != next.padding)
        m_window->setPreferredSize(panelSize());
}

Vector2D CUI::panelSize() const {
    Vector2D size = m_theme->windowSize;
    // With a row limit the panel is as tall as the chrome above the list and the rows asked for.
    if (m_rowLimit > 0)
        size.y = 2.0 * m_theme->padding + searchBoxSize(m_theme->fontPt).value().y + 2 * MAIN_GAP + SEPARATOR_HEIGHT +
                 static_cast<double>(m_rowLimit) * rowPitch();
    return size;
}

void CUI::prepareText() {
    routeToolkitLog();
    TextRendering::startWarmUp();
}

double CUI::rowPitch() {
    return static_cast<double>(CResultButton::heightFor(CFontSize(CFontSize::FONT_SIZE_REFERENCE, 1.F).ptSize())) +
           RESULTS_GAP;
}

CUI::~CUI() {
    *m_self = nullptr;
}

void CUI::prepare() {
    m_rows.reserve(ROW_COUNT);
    const std::weak_ptr<CUI*> self = m_self;
    for (size_t i = 0; i < ROW_COUNT; ++i) {
        auto row = makeShared<CResultButton>(
            m_backend,
            [self, i] {
                if (auto ui = self.lock(); ui && *ui)
                    (*ui)->onRowClicked(i);
            },
            m_theme);
        m_resultsColumn->addChild(row->root());
        m_rows.push_back(std::move(row));
    }

    if (m_openOnStart)
        setWindowOpen(true);

    if (const auto server = m_parts.server.lock()) {
        m_backend->addFd(server->eventFd(), [weak = m_parts.server] {
            Log::log(Log::TRACE, "got an ipc event");
            if (const auto server = weak.lock())
                server->dispatch();
        });
    }
    if (const auto configuration = m_parts.configuration.lock())
        m_backend->addFd(configuration->notificationFd(),
                         [weak = m_parts.configuration, read = m_parts.configurationRead] {
                             if (const auto configuration = weak.lock())
                                 configuration->onFileEvent();
                             if (read)
                                 read();
                         });
    for (const auto& watch : m_parts.watches)
        m_backend->addFd(watch.fd, watch.onReadable);
    m_backend->addFd(Zudorozid::OS::CProcess::childSignalFd(), [] { Zudorozid::OS::CProcess::onChildSignal(); });
}

void CUI::run() {
    prepare();
    m_backend->enterLoop();
}

void CUI::scheduleQuery(const std::string& text) {
    m_queryPending = true;
    m_activateWhenReady = false;
    if (const auto queries = m_parts.queries.lock())
        queries->scheduleQuery(text);
}

void CUI::broadcastVisibility() {
    if (const auto server = m_parts.server.lock())
        server->broadcastVisibility(m_windowIsOpen);
}

void CUI::setWindowOpen(bool open) {
    if (open == m_windowIsOpen)
        return;
    m_windowIsOpen = open;

    if (open) {
        // Before the rows are refilled: they take the new font and colours as they are.
        applyTheme(ThemeSettings::read());
        clearForOpening();
        m_window->open();
        m_searchBox->focus(true);
        scheduleQuery("");
    } else {
        m_queryPending = false;
        m_activateWhenReady = false;
        m_window->close();
        // A prompt and a row limit count for one opening.
        setOpeningLook("", 0);
        // An option list handed in over IPC must stop taking every query once its picker closes.
        if (const auto queries = m_parts.queries.lock())
            queries->setOverrideFinder(nullptr);
        // Nothing reaches that list again, and a million options are over 70 MiB. It goes on a
        // later turn, after the close is on screen: a query still running on it holds its
        // lock. A picker opened in between brought a list of its own.
        const std::weak_ptr<CUI*> self = m_self;
        m_backend->post([self] {
            if (auto ui = self.lock(); ui && *ui && !(*ui)->m_windowIsOpen && (*ui)->m_parts.dropPickerOptions)
                (*ui)->m_parts.dropPickerOptions();
        });
    }

    broadcastVisibility();
}

void CUI::clearForOpening() {
    m_searchBox->rebuild()->defaultText("")->commence();
    updateResults({});
}

void CUI::startOver() {
    if (!m_windowIsOpen)
        return;
    setOpeningLook("", 0);
    clearForOpening();
    scheduleQuery("");
}

void CUI::setOpeningLook(const std::string& prompt, uint32_t rows) {
    if (prompt != m_promptText) {
        const bool shownBefore = !m_promptText.empty();
        m_promptText = prompt;
        m_prompt->rebuild()->text(prompt)->commence();
        if (shownBefore != !prompt.empty()) {
            m_searchRow->clearChildren();
            if (!prompt.empty())
                m_searchRow->addChild(m_prompt);
            m_searchRow->addChild(m_searchBox);
            if (m_windowIsOpen)
                m_searchBox->focus(true);
        }
    }
    if (rows != m_rowLimit) {
        m_rowLimit = rows;
        m_window->setPreferredSize(panelSize());
    }
}

void CUI::quit() {
    m_backend->exitLoop();
}

void CUI::onTextEdited(const std::string& text) {
    // Typing cancels an Enter that was waiting for results.
    scheduleQuery(text);
}

void CUI::onKeyboardLayoutsChanged() {
    const auto queries = m_parts.queries.lock();
    if (!queries)
        return;
    auto layouts = m_backend->keyboardLayouts();
    const size_t count = layouts ? layouts->layoutCount() : 0;
    Log::log(Log::TRACE, "keyboard: {} layout(s)", count);
    if (count < 2) {
        queries->setRetyping({});
        return;
    }
    queries->setRetyping(
        [layouts = std::move(layouts)](std::string_view text) { return layouts->otherLayoutTexts(text); });
}

void CUI::requeryCurrentText() {
    scheduleQuery(m_searchBox->currentText());
}

void CUI::postToUI(std::function<void()> fn) {
    m_backend->post(std::move(fn));
}

bool CUI::updateResults(std::vector<SFinderResult>&& list) {
    const bool activationWanted = m_activateWhenReady;
    m_queryPending = false;
    m_activateWhenReady = false;

    m_results = std::move(list);
    m_selectedIndex = 0;

    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i < m_results.size()) {
            const auto& r = m_results[i];
            m_rows[i]->setResult(r.label, r.icon, r.fontFamily, r.hasIcon, r.marks);
        } else
            m_rows[i]->setResult("", "", std::nullopt, false);
    }

    refreshRows();
    return activationWanted && !m_results.empty();
}

void CUI::refreshRows() {
    const size_t count = m_results.size();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        auto& row = *m_rows[i];
        row.setActive(i == m_selectedIndex);
        const bool shown = i < count;
        const bool inLayout = row.root()->parent() == m_resultsColumn.get();
        if (shown && !inLayout)
            m_resultsColumn->addChild(row.root());
        else if (!shown && inLayout)
            m_resultsColumn->removeChild(row.root());
    }

    if (m_rows.empty())
        return;

    // Scroll only as far as needed to show the selected row whole.
    const Vector2D current = m_scrollArea->getCurrentScroll();
    const float rowPitch = static_cast<float>(m_rows[0]->root()->size().y + RESULTS_GAP);
    const float low = static_cast<float>(static_cast<double>(static_cast<float>(m_selectedIndex + 1) * rowPitch) -
                                         m_scrollArea->size().y);
    const float high = rowPitch * static_cast<float>(m_selectedIndex);
    // Also false when a value is not a number, or the viewport is not taller than one row.
    if (low < high)
        m_scrollArea->setScroll(
            Vector2D{0.0, static_cast<double>(std::clamp(static_cast<float>(current.y), low, high))});
}

void CUI::activateSelected() {
    if (m_queryPending) {
        // Run the first entry of the list being computed, never one of the superseded list.
        m_activateWhenReady = true;
        return;
    }
    if (m_selectedIndex >= m_results.size())
        return;

    // Keep the record (and its result) alive while it runs: running may reach back here.
    const SFinderResult picked = m_results[m_selectedIndex];
    // Before running, so a waiting picker gets the choice whatever running does.
    if (const auto server = m_parts.server.lock())
        server->broadcastSelection(picked.result ? picked.result->value() : std::string_view{},
                                   picked.result ? picked.result->listPosition() : std::nullopt);
    if (picked.result)
        picked.result->run();

    if (m_windowIsOpen)
        setWindowOpen(false);
}

namespace {

// How a key moves the selection: by one row, by a page of rows, or not at all.
enum class eListMove { NONE, UP, DOWN, PAGE_UP, PAGE_DOWN };

eListMove listMoveOf(const Input::SKeyboardKeyEvent& event) {
    const bool ctrl = (event.modifiers & Input::MOD_CTRL) && !(event.modifiers & Input::MOD_ALT);
    switch (event.keysym) {
        case XKB_KEY_Up: return eListMove::UP;
        case XKB_KEY_Down: return eListMove::DOWN;
        // Shift+Tab arrives as ISO_Left_Tab in most keymaps, as Tab with Shift in others.
        case XKB_KEY_ISO_Left_Tab: return eListMove::UP;
        case XKB_KEY_Tab: return (event.modifiers & Input::MOD_SHIFT) ? eListMove::UP : eListMove::DOWN;
        case XKB_KEY_Page_Up:
        case XKB_KEY_KP_Page_Up: return eListMove::PAGE_UP;
        case XKB_KEY_Page_Down:
        case XKB_KEY_KP_Page_Down: return eListMove::PAGE_DOWN;
        // The keys of terminals and editors; the search box binds none of them.
        case XKB_KEY_n:
        case XKB_KEY_N:
        case XKB_KEY_j:
        case XKB_KEY_J: return ctrl ? eListMove::DOWN : eListMove::NONE;
        case XKB_KEY_p:
        case XKB_KEY_P:
        case XKB_KEY_k:
        case XKB_KEY_K: return ctrl ? eListMove::UP : eListMove::NONE;
        default: return eListMove::NONE;
    }
}

} // namespace

size_t CUI::visibleRows() const {
    if (m_rows.empty())
        return 1;
    const double pitch = m_rows[0]->root()->size().y + RESULTS_GAP;
    const double rows = pitch > 0 ? std::floor(m_scrollArea->size().y / pitch) : 1.0;
    return rows >= 1.0 ? static_cast<size_t>(rows) : 1;
}

void CUI::moveSelection(long delta) {
    // Never wraps around: the ends hold the selection.
    const uint64_t last = m_results.empty() ? 0 : m_results.size() - 1;
    if (delta < 0)
        m_selectedIndex -= std::min<uint64_t>(m_selectedIndex, static_cast<uint64_t>(-delta));
    else
        m_selectedIndex = std::min<uint64_t>(last, m_selectedIndex + static_cast<uint64_t>(delta));
    refreshRows();
}

void CUI::onKey(const Input::SKeyboardKeyEvent& event) {
    if (!event.pressed)
        return;

    switch (event.keysym) {
        case XKB_KEY_Return:
        case XKB_KEY_KP_Enter:
            // A hidden window shows nothing to pick; a key arriving after the close is stale.
            if (m_windowIsOpen)
                activateSelected();
            return;
        case XKB_KEY_Escape:
            if (m_windowIsOpen)
                setWindowOpen(false);
            return;
        default: break;
    }

    const long page = static_cast<long>(visibleRows());
    switch (listMoveOf(event)) {
        case eListMove::UP: moveSelection(-1); break;
        case eListMove::DOWN: moveSelection(1); break;
        case eListMove::PAGE_UP: moveSelection(-page); break;
        case eListMove::PAGE_DOWN: moveSelection(page); break;
        case eListMove::NONE: break;
    }
}

void CUI::onRowClicked(size_t index) {
    if (!m_windowIsOpen || index >= m_results.size())
        return;
    m_selectedIndex = index;
    refreshRows();
    activateSelected();
}
