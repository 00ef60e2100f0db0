/*
 * Builds a font row's search data once, at construction, and puts the font's name on the clipboard
 * when run.
 */
#include "finders/CFontEntry.hpp"

#include "query/Clipboard.hpp"
#include "query/FuzzyMatcher.hpp"

CFontEntry::CFontEntry(std::string fontName)
    : m_fontName(std::move(fontName)), m_searchString(std::move(makeFuzzables({m_fontName}, true).front())),
      m_searchView(m_searchString), m_folded(std::span(&m_searchView, 1)) {}

void CFontEntry::run() {
    copyToClipboard(m_fontName);
}
