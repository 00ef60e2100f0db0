/*
 * Search data is set up once in the constructor, in a fixed order: strings are stored, views are
 * taken over them, and the optional word split and the folded forms are built from those views, so
 * the accessors only hand out stored data.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "query/CFoldedStrings.hpp"
#include "query/CFuzzyWords.hpp"
#include "query/IFinderResult.hpp"

// A result with owned search strings, as the finders build them, and their folded forms; with
// `presplit` it also offers them split into words.
class CFakeResult : public IFinderResult {
public:
    explicit CFakeResult(std::vector<std::string> fuzzables, uint32_t frequency = 0, std::string value = {},
                         bool presplit = false)
        : m_strings(std::move(fuzzables)), m_frequency(frequency), m_value(std::move(value)) {
        // Views must refer to the member's strings, since `fuzzables` has been moved from and dies
        // with the call.
        for (const auto& s : m_strings)
            m_views.emplace_back(s);
        if (presplit)
            m_words = CFuzzyWords(m_views);
        m_presplit = presplit;
        m_folded.assign(m_views);
    }
    // Null tells the caller that no split was made, rather than passing off the
    // default-constructed `m_words` as one.
    const CFuzzyWords* fuzzyWords() const override { return m_presplit ? &m_words : nullptr; }
    std::span<const std::string_view> foldedFuzzables() const override { return m_folded.views(); }

    uint8_t type() const override { return 3; }
    void run() override {}
    std::span<const std::string_view> fuzzables() const override { return m_views; }
    std::string_view value() const override { return m_value; }
    uint32_t frequency() const override { return m_frequency; }

private:
    // Owns the text behind `m_views`; changing it after construction could leave those views
    // dangling.
    std::vector<std::string> m_strings;
    std::vector<std::string_view> m_views;
    uint32_t m_frequency;
    std::string m_value;
    CFuzzyWords m_words;
    bool m_presplit = false;
    CFoldedStrings m_folded;
};
