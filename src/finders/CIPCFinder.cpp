#include "finders/CIPCFinder.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "query/FuzzyMatcher.hpp"

using Zudorozid::Memory::CSharedPointer;

namespace {

constexpr size_t MAX_RESULTS = 50;

std::string_view optionView(const std::string& option) {
    return option;
}

std::string_view optionView(const char* option) {
    return option ? std::string_view(option) : std::string_view();
}

bool hasUpperAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

} // namespace

struct CIPCFinder::SOptionTable {
    std::unique_ptr<char[]> arena;
    std::vector<CIPCEntry> entries;
};

namespace {

// A shown row's own copy of its option: rows never keep a whole list alive, so a replaced or
// dropped list is freed at once, however long the rows stay.
struct SShownOption {
    SShownOption(std::string_view text, std::string_view searchString)
        : text(text), lowered(searchString == text ? std::string_view() : searchString),
          entry(this->text, searchString == text ? std::string_view(this->text) : std::string_view(lowered)) {}
    SShownOption(const SShownOption&) = delete;
    SShownOption& operator=(const SShownOption&) = delete;

    std::string text;
    std::string lowered; // empty when the text is its own search string
    CIPCEntry entry;
};

CSharedPointer<IFinderResult> shownCopy(const IFinderResult& option) {
    auto shown = Zudorozid::Memory::makeShared<SShownOption>(option.value(), option.fuzzables()[0]);
    return CSharedPointer<IFinderResult>(shown, &shown->entry);
}

} // namespace

template <typename List>
void CIPCFinder::replaceOptions(const List& options) {
    // Most options are already lower case; those share one copy of their bytes with their
    // search string, the others get a lower-cased copy right behind the text.
    size_t arenaSize = 0;
    for (const auto& option : options) {
        const std::string_view text = optionView(option);
        arenaSize += hasUpperAscii(text) ? 2 * text.size() : text.size();
    }

    auto table = Zudorozid::Memory::makeShared<SOptionTable>();
    table->arena = std::make_unique_for_overwrite<char[]>(std::max<size_t>(arenaSize, 1));
    table->entries.reserve(options.size());

    char* out = table->arena.get();
    for (const auto& option : options) {
        const std::string_view text = optionView(option);
        if (!text.empty())
            std::memcpy(out, text.data(), text.size());
        const std::string_view stored(out, text.size());
        out += text.size();
        if (!hasUpperAscii(text)) {
            table->entries.emplace_back(stored, stored);
            continue;
        }
        for (char c : text)
            *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        table->entries.emplace_back(stored, std::string_view(out - text.size(), text.size()));
    }

    std::vector<CSharedPointer<IFinderResult>> searchList;
    searchList.reserve(table->entries.size());
    for (auto& entry : table->entries)
        searchList.emplace_back(table, &entry);

    // Built outside the lock so a running query is not held up; the old generation is freed
    // after the lock is released, for the same reason.
    {
        std::lock_guard lock(m_lock);
        std::swap(m_options, table);
        std::swap(m_searchList, searchList);
    }
}

void CIPCFinder::setOptions(const std::vector<std::string>& options) {
    replaceOptions(options);
}

void CIPCFinder::setOptions(const std::vector<const char*>& options) {
    replaceOptions(options);
}

size_t CIPCFinder::optionCount() const {
    std::lock_guard lock(m_lock);
    return m_searchList.size();
}

std::vector<SFinderResult> CIPCFinder::getResultsForQuery(const std::string& query) {
    std::lock_guard lock(m_lock);

    auto chosen = headOrFuzzySearch(m_searchList, query, MAX_RESULTS);

    std::vector<SFinderResult> results;
    results.reserve(chosen.size());
    for (const auto& entry : chosen) {
        SFinderResult record;
        record.label = std::string(entry->value());
        record.result = shownCopy(*entry);
        record.hasIcon = false;
        results.push_back(std::move(record));
    }
    return results;
}
