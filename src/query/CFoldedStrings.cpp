/*
 * Owns the folded strings and keeps one view per string.
 */
#include "query/CFoldedStrings.hpp"

#include "query/DiacriticFolding.hpp"

CFoldedStrings::CFoldedStrings(std::span<const std::string_view> searchStrings) {
    assign(searchStrings);
}

void CFoldedStrings::assign(std::span<const std::string_view> searchStrings) {
    m_strings = DiacriticFolding::foldedForms(searchStrings);
    // Replacing m_strings leaves the old views dangling, so all are rebuilt.
    m_views.clear();
    m_views.reserve(m_strings.size());
    for (const auto& s : m_strings)
        m_views.emplace_back(s);
}
