/*
 * Reads a text file of "key = value" lines and nested "name {" sections into typed values. Keys
 * are declared first with a default and an optional check, commence() closes the list, and parse()
 * can then run again for each reload. A parse fills a fresh list that starts from the defaults,
 * collects errors instead of stopping at the first, and swaps the list in under a lock at the end.
 * Declarations and values share one index, which indexOf() finds and valueAt() reads from any
 * thread.
 */
#include "platform/config/CConfig.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "platform/util/ReadFile.hpp"
#include "platform/util/StringUtils.hpp"

namespace Zelklang {

namespace {

// A configuration file is a few lines; anything this large is not one.
constexpr size_t MAX_FILE_SIZE = 1 << 20;

using Zudorozid::String::isSpace;
using Zudorozid::String::trimView;

// Cuts a trailing comment: a "#" at the start or after white space starts one. Used for
// every line except STRING values, which take the rest of the line as it is (so a prefix
// such as "#" can be configured).
std::string_view stripTrailingComment(std::string_view text) {
    // White space must come before the "#": "5 # x" becomes "5", while "a#b" stays whole.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#' && (i == 0 || isSpace(text[i - 1])))
            return trimView(text.substr(0, i));
    return trimView(text);
}

std::optional<INT> parseInt(std::string_view text) {
    static constexpr std::pair<std::string_view, INT> WORDS[] = {{"true", 1},  {"yes", 1}, {"on", 1},
                                                                 {"false", 0}, {"no", 0},  {"off", 0}};
    // The words match in any letter case; whatever is not one of them is read as a number.
    const std::string lower = Zudorozid::String::toLowerAscii(text);
    for (const auto& [word, value] : WORDS)
        if (lower == word)
            return value;

    // The sign is taken off first so that it also works before hex: "-0x10" gives -16. A bare "0x"
    // is too short for the hex branch and fails as decimal at the "x".
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty())
        return std::nullopt;
    uint64_t magnitude = 0;
    // from_chars accepts no sign for an unsigned type, so "--5" fails. The end test refuses
    // trailing characters, as in "12px", and a number too large for 64 bits sets ec.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (negative) {
        // The lowest value has a magnitude one above INT64_MAX, so -9223372036854775808 is
        // accepted. Negating in unsigned arithmetic avoids signed overflow.
        if (magnitude > uint64_t(INT64_MAX) + 1)
            return std::nullopt;
        return static_cast<INT>(0 - magnitude);
    }
    if (magnitude > uint64_t(INT64_MAX))
        return std::nullopt;
    return static_cast<INT>(magnitude);
}

std::optional<float> parseFloat(std::string_view text) {
    // Without this, empty text would pass as 0, because strtof would stop at the very end of the
    // string.
    if (text.empty())
        return std::nullopt;
    // strtof needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    const float value = std::strtof(copy.c_str(), &end);
    // isfinite() turns away "inf" and "nan", which strtof itself accepts.
    if (errno != 0 || end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<VEC2> parseVec2(std::string_view text) {
    // "400 260" or "400, 260"
    size_t split = text.find(',');
    std::string_view a, b;
    // The first comma splits, or else the first white space. "400" leaves the second part empty,
    // and "1 2 3" leaves "2 3"; parseFloat() refuses both.
    if (split != std::string_view::npos) {
        a = trimView(text.substr(0, split));
        b = trimView(text.substr(split + 1));
    } else {
        split = 0;
        while (split < text.size() && !isSpace(text[split]))
            ++split;
        a = text.substr(0, split);
        b = trimView(text.substr(split));
    }
    const auto x = parseFloat(a);
    const auto y = parseFloat(b);
    if (!x || !y)
        return std::nullopt;
    return VEC2{*x, *y};
}

bool validName(std::string_view name) {
    if (name.empty())
        return false;
    // The cast matters because isalnum() is undefined for negative char values. Since ":" is
    // allowed, "a:b = 1" at the top level names the same key as "b = 1" inside section "a".
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':'))
            return false;
    return true;
}

} // namespace

CConfig::CConfig(std::string path, const SConfigOptions& options) : m_path(std::move(path)) {
    // Options without the expected magic are ignored as a whole, and the defaults of m_options
    // stay.
    if (options.magic == CONFIG_OPTIONS_MAGIC)
        m_options = options;
}

void CConfig::addConfigValue(const std::string& name, CConfigValue defaultValue, CValueCheck check) {
    // Late declarations are dropped silently, so the list of keys stays fixed once commence() has
    // run.
    if (m_committed)
        return;
    // Both lists grow together: index i must name the same key in m_declared and m_values.
    m_declared.push_back({name, defaultValue, std::move(check)});
    std::lock_guard lock(m_valuesMutex);
    m_values.push_back(std::move(defaultValue));
}

void CConfig::commence() {
    m_committed = true;
}

std::optional<size_t> CConfig::indexOf(std::string_view name) const {
    // The first match wins, so a second declaration of the same name would never be found.
    for (size_t i = 0; i < m_declared.size(); ++i)
        if (m_declared[i].name == name)
            return i;
    return std::nullopt;
}

CConfigValue CConfig::valueAt(size_t index) const {
    std::lock_guard lock(m_valuesMutex);
    // Returns a copy made under the lock, so a later parse cannot change it; an index out of range
    // throws.
    return m_values.at(index);
}

SParseResult CConfig::parse() {
    if (m_path.empty()) {
        if (m_options.allowMissingFile)
            return parseText("");
        return {true, "no configuration file given", 0, {"no configuration file given"}};
    }
    // Non-blocking, and only a regular file: a FIFO or device at the path must not hang the
    // loop that reloads.
    const auto content = Zudorozid::OS::readRegularFile(m_path, {.maxBytes = MAX_FILE_SIZE});
    if (!content) {
        // Only a file that does not exist counts as missing; other failures, such as denied
        // access, are reported and keep the current values.
        if (content.error().code == ENOENT && m_options.allowMissingFile)
            return parseText("");
        return {true, content.error().message, 0, {content.error().message}};
    }
    return parseText(*content);
}

SParseResult CConfig::parseText(std::string_view text) {
    // Starting from the defaults means that a key removed from the file returns to its default on
    // reload.
    std::vector<CConfigValue> values;
    values.reserve(m_declared.size());
    for (const auto& d : m_declared)
        values.push_back(d.defaultValue);
    // Only this thread writes the values, so reading them here needs no lock.
    const std::vector<CConfigValue>& previous = m_values;

    std::vector<std::pair<size_t, std::string>> errors;   // line, message
    std::vector<std::pair<std::string, size_t>> sections; // name, line it opened on
    size_t lineNo = 0;

    auto error = [&](size_t line, std::string message) { errors.emplace_back(line, std::move(message)); };

    size_t pos = 0;
    // With "<=", text after the last newline gets its own pass, even when empty. For "a=1\n", pos
    // goes 0, 4, 5 and the loop ends after two passes.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = trimView(text.substr(pos, eol - pos));
        pos = eol + 1;
        ++lineNo;

        if (line.empty() || line.front() == '#')
            continue;
        // A line with "=" keeps its "#" for now, since the key's type decides later whether that
        // starts a comment.
        if (line.find('=') == std::string_view::npos)
            line = stripTrailingComment(line);

        if (line == "}") {
            if (sections.empty())
                error(lineNo, "unexpected \"}\"");
            else
                sections.pop_back();
            continue;
        }

        // back() is valid here: the first character is neither white space nor "#", so cutting a
        // comment leaves at least that one.
        if (line.back() == '{' && line.find('=') == std::string_view::npos) {
            const std::string_view name = trimView(line.substr(0, line.size() - 1));
            if (!validName(name))
                error(lineNo, fmt::format("invalid section name \"{}\"", name));
            // Opened even when the name is invalid, so that its closing "}" still matches and
            // causes no second error.
            sections.emplace_back(std::string(name), lineNo);
            continue;
        }

        // Only the first "=" splits, so "k = a=b" gives the value "a=b".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error(lineNo, fmt::format("expected \"key = value\", got \"{}\"", line));
            continue;
        }
        const std::string_view key = trimView(line.substr(0, eq));
        const std::string_view rawValue = trimView(line.substr(eq + 1));
        if (!validName(key)) {
            error(lineNo, fmt::format("invalid key \"{}\"", key));
            continue;
        }

        // Open sections become a prefix: key "c" inside "b" inside "a" is looked up as "a:b:c".
        std::string full;
        for (const auto& [name, _] : sections) {
            full += name;
            full += ':';
        }
        full += key;

        const auto index = indexOf(full);
        if (!index) {
            error(lineNo, fmt::format("unknown key \"{}\"", full));
            continue;
        }

        // The slot holds the default or an earlier line's value, and the type in it decides how
        // the text is read.
        CConfigValue& slot = values[*index];
        const CValueCheck& check = m_declared[*index].check;
        // A checked key's wrong line leaves the key as it was; an unchecked one keeps what it
        // had so far in this parse (its default, or an earlier line's value).
        auto reject = [&](std::string message) {
            if (check) {
                // Valid because m_values has one entry for each declared key, in the same order.
                slot = previous[*index];
                message += "; the previous value is kept";
            }
            error(lineNo, std::move(message));
        };
        auto accept = [&](CConfigValue value) {
            if (check)
                if (auto problem = check(value)) {
                    reject(fmt::format("\"{}\" {}", full, *problem));
                    return;
                }
            // For a repeated key the last accepted line wins.
            slot = std::move(value);
        };
        if (std::holds_alternative<STRING>(slot)) {
            // Takes the text as written, apart from outer white space; quotes, if present, stay in
            // the value.
            accept(std::string(rawValue));
            continue;
        }
        const std::string_view value = stripTrailingComment(rawValue);
        if (std::holds_alternative<INT>(slot)) {
            const auto v = parseInt(value);
            if (!v)
                reject(fmt::format("\"{}\" needs an integer or true/false, got \"{}\"", full, value));
            else
                accept(*v);
        } else if (std::holds_alternative<VEC2>(slot)) {
            const auto v = parseVec2(value);
            if (!v)
                reject(fmt::format("\"{}\" needs two numbers, got \"{}\"", full, value));
            else
                accept(*v);
        }
    }

    // What is left on the stack never met its "}"; values set inside such a section still count.
    for (const auto& [name, line] : sections)
        error(line, fmt::format("section \"{}\" is not closed", name));

    {
        std::lock_guard lock(m_valuesMutex);
        // Good lines take effect even when others failed. Swapping whole lists means no reader
        // sees a half-filled one, and the old values are freed after the lock is released.
        m_values.swap(values);
    }

    // An unclosed section is found only at the end but belongs to the line that opened it.
    std::stable_sort(errors.begin(), errors.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    SParseResult result;
    if (!errors.empty()) {
        result.error = true;
        result.errorLine = errors.front().first;
        result.errorText = fmt::format("line {}: {}", errors.front().first, errors.front().second);
        if (errors.size() > 1)
            result.errorText += fmt::format(" (and {} more)", errors.size() - 1);
        for (const auto& [line, message] : errors)
            result.errors.push_back(fmt::format("line {}: {}", line, message));
    }
    return result;
}

} // namespace Zelklang
