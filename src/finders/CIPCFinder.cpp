#include "finders/CIPCFinder.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "core/CSimpleConfigValue.hpp"
#include "platform/util/StringUtils.hpp"
#include "query/DiacriticFolding.hpp"
#include "query/FuzzyMatcher.hpp"

using Zudorozid::Memory::CSharedPointer;

namespace {

constexpr size_t MAX_RESULTS = 50;

std::string_view optionView(const std::string& option) {
    return option;
}

std::string_view optionView(std::string_view option) {
    return option;
}

std::string_view optionView(const char* option) {
    return option ? std::string_view(option) : std::string_view();
}

// Eight bytes at a time: a byte is an upper-case ASCII letter when its low seven bits reach 'A'
// but not past 'Z' and its top bit is clear (no carry crosses into the next byte).
bool hasUpperAscii(std::string_view text) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGHS = 0x8080808080808080ull;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t block;
        std::memcpy(&block, text.data() + i, 8);
        const uint64_t low = block & ~HIGHS;
        const uint64_t fromA = low + ONES * (0x80 - 'A');
        const uint64_t pastZ = low + ONES * (0x80 - 'Z' - 1);
        if (fromA & ~pastZ & ~block & HIGHS)
            return true;
    }
    return std::any_of(text.begin() + static_cast<long>(i), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// An option with letters outside ASCII, with its folded search string (also in the arena).
// Only such options pay for the extra view.
class CFoldedIPCEntry : public CIPCEntry {
public:
    CFoldedIPCEntry(std::string_view text, std::string_view searchString, std::string_view folded)
        : CIPCEntry(text, searchString), m_folded(folded) {}
    std::span<const std::string_view> foldedFuzzables() const override { return {&m_folded, 1}; }

private:
    std::string_view m_folded;
};

} // namespace

struct CIPCFinder::SOptionTable {
    // The bytes the options arrived in, when the texts are kept there (a list from the socket);
    // the arena then holds only the lower-cased and folded forms.
    CSharedPointer<const void> source;
    std::unique_ptr<char[]> arena;
    std::vector<CIPCEntry> entries;
    std::vector<CFoldedIPCEntry> foldedEntries;
    // For each folded entry, how many plain entries come before it in the list. Positions are
    // not stored per entry: a million of them would cost megabytes for the few rows shown.
    std::vector<uint32_t> plainBeforeFolded;

    // The 0-based place in the list of an entry of this table.
    uint32_t positionOf(const IFinderResult* result) const {
        const auto* entry = static_cast<const CIPCEntry*>(result);
        const std::less<const CIPCEntry*> before;
        if (!entries.empty() && !before(entry, entries.data()) && before(entry, entries.data() + entries.size())) {
            const auto plain = static_cast<uint32_t>(entry - entries.data());
            // Plus the folded entries in front of it.
            const auto folded =
                std::upper_bound(plainBeforeFolded.begin(), plainBeforeFolded.end(), plain) - plainBeforeFolded.begin();
            return plain + static_cast<uint32_t>(folded);
        }
        const auto k = static_cast<size_t>(static_cast<const CFoldedIPCEntry*>(entry) - foldedEntries.data());
        return plainBeforeFolded[k] + static_cast<uint32_t>(k);
    }
};

namespace {

// The entry of a shown row: it also knows where its option stands in the list, which the table's
// million entries need not carry (their position is their place in the table).
class CShownIPCEntry final : public CIPCEntry {
public:
    CShownIPCEntry(std::string_view text, std::string_view searchString, uint32_t position)
        : CIPCEntry(text, searchString), m_position(position) {}

    std::optional<uint32_t> listPosition() const override { return m_position; }

private:
    uint32_t m_position;
};

// A shown row's own copy of its option: rows never keep a whole list alive, so a replaced or
// dropped list is freed at once, however long the rows stay.
struct SShownOption {
    SShownOption(std::string_view text, std::string_view searchString, uint32_t position)
        : text(text), lowered(searchString == text ? std::string_view() : searchString),
          entry(this->text, searchString == text ? std::string_view(this->text) : std::string_view(lowered), position) {
    }
    SShownOption(const SShownOption&) = delete;
    SShownOption& operator=(const SShownOption&) = delete;

    std::string text;
    std::string lowered; // empty when the text is its own search string
    CShownIPCEntry entry;
};

CSharedPointer<IFinderResult> shownCopy(const IFinderResult& option, uint32_t position) {
    auto shown = Zudorozid::Memory::makeShared<SShownOption>(option.value(), option.fuzzables()[0], position);
    return CSharedPointer<IFinderResult>(shown, &shown->entry);
}

} // namespace

template <typename List>
void CIPCFinder::replaceOptions(const List& options, CSharedPointer<const void> source) {
    // Folded forms cost an ICU pass per option with letters outside ASCII, so they are made only
    // while folding is on; a list handed in before it was switched on is searched unfolded.
    static const CSimpleConfigValue<Zelklang::INT> foldDiacritics("general:fold_diacritics");
    const bool fold = foldDiacritics.get() != 0;

    // Most options are already lower case; those share one copy of their bytes with their
    // search string, the others get a lower-cased copy (right behind the text when the text is
    // copied too), and a folded form, when there is one, follows.
    size_t arenaSize = 0;
    std::vector<bool> hasUpper(options.size());
    std::vector<std::string> folded;
    std::vector<bool> hasFolded;
    if (fold)
        hasFolded.resize(options.size());
    size_t index = 0;
    for (const auto& option : options) {
        const std::string_view text = optionView(option);
        // Texts kept where they arrived need room for their lower-cased copy only.
        const bool upper = hasUpperAscii(text);
        hasUpper[index] = upper;
        arenaSize += (source ? 0 : text.size()) + (upper ? text.size() : 0);
        if (fold && !DiacriticFolding::isAscii(text)) {
            std::string f = DiacriticFolding::fold(text);
            if (f != Zudorozid::String::toLowerAscii(text)) {
                arenaSize += f.size();
                folded.push_back(std::move(f));
                hasFolded[index] = true;
            }
        }
        ++index;
    }

    auto table = Zudorozid::Memory::makeShared<SOptionTable>();
    table->source = std::move(source);
    table->arena = std::make_unique_for_overwrite<char[]>(std::max<size_t>(arenaSize, 1));
    table->entries.reserve(options.size() - folded.size());
    table->foldedEntries.reserve(folded.size());
    table->plainBeforeFolded.reserve(folded.size());

    std::vector<CSharedPointer<IFinderResult>> searchList;
    searchList.reserve(options.size());
    char* out = table->arena.get();
    auto place = [&out](std::string_view bytes) {
        if (!bytes.empty())
            std::memcpy(out, bytes.data(), bytes.size());
        const std::string_view stored(out, bytes.size());
        out += bytes.size();
        return stored;
    };
    index = 0;
    size_t foldedIndex = 0;
    for (const auto& option : options) {
        const std::string_view text = optionView(option);
        const std::string_view stored = table->source ? text : place(text);
        std::string_view search = stored;
        if (hasUpper[index]) {
            for (char c : text)
                *out++ = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            search = std::string_view(out - text.size(), text.size());
        }
        if (fold && hasFolded[index]) {
            auto& entry = table->foldedEntries.emplace_back(stored, search, place(folded[foldedIndex++]));
            table->plainBeforeFolded.push_back(static_cast<uint32_t>(table->entries.size()));
            searchList.emplace_back(table, &entry);
        } else {
            auto& entry = table->entries.emplace_back(stored, search);
            searchList.emplace_back(table, &entry);
        }
        ++index;
    }

    // Built outside the lock so a running query is not held up; the old generation is freed
    // after the lock is released, for the same reason.
    {
        std::lock_guard lock(m_lock);
        std::swap(m_options, table);
        std::swap(m_searchList, searchList);
    }
}

void CIPCFinder::setOptions(const std::vector<std::string>& options) {
    replaceOptions(options, nullptr);
}

void CIPCFinder::setOptions(const std::vector<const char*>& options) {
    replaceOptions(options, nullptr);
}

void CIPCFinder::setOptions(const Zudorozid::String::CStringArrayView& options) {
    replaceOptions(options, options.owner());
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
        // Every entry of the search list lives in the current table.
        record.result = shownCopy(*entry, m_options->positionOf(entry.get()));
        record.hasIcon = false;
        results.push_back(std::move(record));
    }
    return results;
}
