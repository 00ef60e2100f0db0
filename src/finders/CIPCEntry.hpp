#pragma once

#include <span>
#include <string_view>

#include "query/IFinderResult.hpp"

// One option of the list handed in from outside. The strings live in the option table's
// arena (see CIPCFinder); the entry only refers to them.
class CIPCEntry : public IFinderResult {
public:
    // `searchString` is `text` lower-cased (ASCII), so both have the same length.
    CIPCEntry(std::string_view text, std::string_view searchString)
        : m_text(text.data()), m_searchString(searchString) {}

    uint8_t type() const override { return 3; }
    // Only logs: the window has already reported the text to the IPC clients.
    void run() override;
    std::span<const std::string_view> fuzzables() const override { return {&m_searchString, 1}; }
    std::string_view value() const override { return {m_text, m_searchString.size()}; }

private:
    // A million of these for a big list: the text's length is the search string's.
    const char* m_text;
    std::string_view m_searchString;
};
