#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// A result's folded search strings (DiacriticFolding::foldedForms), owned, with the views
// foldedFuzzables() hands out. Empty, and free beyond its two empty vectors, for a result whose
// strings are all ASCII. Not copyable: the views point into the strings.
class CFoldedStrings {
public:
    CFoldedStrings() = default;
    explicit CFoldedStrings(std::span<const std::string_view> searchStrings);
    CFoldedStrings(const CFoldedStrings&) = delete;
    CFoldedStrings& operator=(const CFoldedStrings&) = delete;

    // Replaces the folded strings with those of `searchStrings`.
    void assign(std::span<const std::string_view> searchStrings);

    std::span<const std::string_view> views() const { return m_views; }

private:
    std::vector<std::string> m_strings;
    std::vector<std::string_view> m_views;
};
