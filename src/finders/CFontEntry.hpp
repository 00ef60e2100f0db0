/*
 * Holds a font's display name with its search forms and hands out views into its own strings, so
 * those stay valid only while the entry lives.
 */
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "query/CFoldedStrings.hpp"
#include "query/IFinderResult.hpp"

// One installed font face, named "{family} {style}".
class CFontEntry : public IFinderResult {
public:
    explicit CFontEntry(std::string fontName);
    CFontEntry(const CFontEntry&) = delete;
    CFontEntry& operator=(const CFontEntry&) = delete;

    uint8_t type() const override { return 2; }
    // Copies the font name.
    void run() override;
    std::span<const std::string_view> fuzzables() const override { return {&m_searchView, 1}; }
    std::string_view value() const override { return m_fontName; }
    std::span<const std::string_view> foldedFuzzables() const override { return m_folded.views(); }

    const std::string& fontName() const { return m_fontName; }

private:
    // Declaration order matters: each member after the first is built from the one before it.
    std::string m_fontName;
    std::string m_searchString;
    std::string_view m_searchView; // refers to m_searchString, hence no copies
    CFoldedStrings m_folded;
};
