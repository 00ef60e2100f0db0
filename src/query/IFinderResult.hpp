#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class CFuzzyWords;

// Something a finder offers: an application, a character, a font, a calculation, an option.
class IFinderResult {
public:
    virtual ~IFinderResult() = default;

    // Kind number; nothing branches on it.
    virtual uint8_t type() const = 0;
    // The action taken when the user picks this result (UI thread).
    virtual void run() = 0;
    // The result's search strings, already lower-cased. The views stay valid for the result's
    // life, so large tables can keep their strings in one arena. Read concurrently by the
    // matcher's scoring threads: must only read.
    virtual std::span<const std::string_view> fuzzables() const = 0;
    // The text the result stands for; sent to IPC clients on activation.
    virtual std::string_view value() const = 0;
    // Usage count; raises the score. Read concurrently: must only read.
    virtual uint32_t frequency() const { return 0; }
    // Optional: fuzzables() already split into words, built once with the result (large tables
    // gain most). Null, the default, makes the matcher split the strings on every search.
    virtual const CFuzzyWords* fuzzyWords() const { return nullptr; }
    // Optional: the folded forms (DiacriticFolding::fold) of those search strings that have
    // letters outside ASCII, built once with the result; searched only when folding is on.
    virtual std::span<const std::string_view> foldedFuzzables() const { return {}; }
    // For an option of a list handed in from outside: its 0-based position in that list, so
    // the picker that sent the list can be told which one (duplicates included). Nothing for
    // every other result.
    virtual std::optional<uint32_t> listPosition() const { return std::nullopt; }
};
