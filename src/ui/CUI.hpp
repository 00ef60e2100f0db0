#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ipc/IWindowControl.hpp"
#include "platform/toolkit/CColumnLayoutElement.hpp"
#include "platform/toolkit/CRectangleElement.hpp"
#include "platform/toolkit/CRowLayoutElement.hpp"
#include "platform/toolkit/CScrollAreaElement.hpp"
#include "platform/toolkit/CTextElement.hpp"
#include "platform/toolkit/CTextboxElement.hpp"
#include "platform/toolkit/IBackend.hpp"
#include "platform/toolkit/IWindow.hpp"
#include "platform/toolkit/SKeyboardKeyEvent.hpp"
#include "platform/util/Memory.hpp"
#include "query/IQueryResultsTarget.hpp"
#include "query/SFinderResult.hpp"
#include "ui/CResultButton.hpp"
#include "ui/STheme.hpp"
#include "ui/SWindowParts.hpp"

// The launcher's one window and the owner of the event loop: a rounded panel with a search
// box, a separator and a scrolling list of up to 50 rows. Everything here runs on the loop
// thread; the query worker reaches it only through postToUI.
class CUI : public IWindowControl, public IQueryResultsTarget, public std::enable_shared_from_this<CUI> {
public:
    static constexpr size_t ROW_COUNT = 50;

    // Builds the backend, the element tree and the (hidden) window, which works with `parts`
    // and does without whichever is missing. When no backend or window could be made, ready()
    // is false and nothing else may be called.
    explicit CUI(bool openOnStart, SWindowParts parts = {});
    // Begins loading the fonts the window draws with on a thread of their own, for a program
    // with other work to do before it makes the window (which waits for them).
    static void prepareText();
    ~CUI() override;

    CUI(const CUI&) = delete;
    CUI& operator=(const CUI&) = delete;

    bool ready() const { return m_backend && m_window; }

    // Creates the rows, opens the window unless started hidden, registers the loop's
    // descriptors and runs the loop. Returns only when the loop ends.
    void run();
    // run() without entering the loop: for tests that drive the loop themselves.
    void prepare();

    // IWindowControl
    void setWindowOpen(bool open) override;
    bool windowOpen() const override { return m_windowIsOpen; }
    void requeryCurrentText() override;
    void startOver() override;
    void setOpeningLook(const std::string& prompt, uint32_t rows) override;
    void quit() override;

    // IQueryResultsTarget
    void postToUI(std::function<void()> fn) override;
    bool updateResults(std::vector<SFinderResult>&& list) override;
    void activateSelected() override;

    // Row highlight, attachment and scrolling after a change of list or selection.
    void refreshRows();

    void onKey(const Vazarovizid::Input::SKeyboardKeyEvent& event);
    // A left click on row `index`: select it and activate as Enter would.
    void onRowClicked(size_t index);

    // Read by tests.
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::IBackend>& backend() const { return m_backend; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::IWindow>& window() const { return m_window; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CTextboxElement>& searchBox() const { return m_searchBox; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CRowLayoutElement>& searchRow() const { return m_searchRow; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CTextElement>& prompt() const { return m_prompt; }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CScrollAreaElement>& scrollArea() const {
        return m_scrollArea;
    }
    const Zudorozid::Memory::CSharedPointer<Vazarovizid::CColumnLayoutElement>& resultsColumn() const {
        return m_resultsColumn;
    }
    const std::vector<SFinderResult>& results() const { return m_results; }
    const STheme& theme() const { return *m_theme; }
    const std::vector<Zudorozid::Memory::CSharedPointer<CResultButton>>& rows() const { return m_rows; }
    uint64_t selectedIndex() const { return m_selectedIndex; }
    bool queryPending() const { return m_queryPending; }
    bool activateWhenReady() const { return m_activateWhenReady; }

private:
    // Empties the search box and the rows, as every opening does first.
    void clearForOpening();
    void onTextEdited(const std::string& text);
    // Hands the new keymap's layouts to the query processor, which ranks every text also as
    // the same keys would have typed it in the other layouts.
    void onKeyboardLayoutsChanged();
    void scheduleQuery(const std::string& text);
    void broadcastVisibility();
    // Puts the theme into the palette and the panel's elements; only what changed is touched.
    void applyTheme(const STheme& theme);
    // The window's size: the theme's, or as tall as the row limit of this opening asks.
    Zudorozid::Math::Vector2D panelSize() const;
    // Moves the selection by `delta` rows, stopping at either end, and refreshes the rows.
    void moveSelection(long delta);
    // Distance from one row's top to the next one's at the current font size.
    static double rowPitch();
    // Whole rows the list area shows at once: a page for Page Up and Page Down.
    size_t visibleRows() const;

    Zudorozid::Memory::CSharedPointer<Vazarovizid::IBackend> m_backend;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::IWindow> m_window;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CRectangleElement> m_background;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CColumnLayoutElement> m_mainColumn;
    // The search row: the prompt (only while there is one), then the search box.
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CRowLayoutElement> m_searchRow;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CTextElement> m_prompt;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CTextboxElement> m_searchBox;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CRectangleElement> m_separator;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CScrollAreaElement> m_scrollArea;
    Zudorozid::Memory::CSharedPointer<Vazarovizid::CColumnLayoutElement> m_resultsColumn;
    SWindowParts m_parts;
    // The look shown, shared with the rows and the colour functions, which read it as they draw.
    Zudorozid::Memory::CSharedPointer<STheme> m_theme = Zudorozid::Memory::makeShared<STheme>();
    int m_rowRounding = 0; // the palette's own row rounding, before any theme
    std::vector<SFinderResult> m_results;
    std::vector<Zudorozid::Memory::CSharedPointer<CResultButton>> m_rows;
    std::string m_promptText;
    uint32_t m_rowLimit = 0;
    bool m_windowIsOpen = false;
    bool m_openOnStart = false;
    bool m_queryPending = false;
    bool m_activateWhenReady = false;
    uint64_t m_selectedIndex = 0;
    // Set by the key handler and the click handler's closures; cleared in the destructor so a
    // late signal cannot reach a destroyed window.
    std::shared_ptr<CUI*> m_self;
};

inline Zudorozid::Memory::CSharedPointer<CUI> g_pUI;
