/*
 * Stores texts per locale and finds one by trying ever looser forms of the requested locale name.
 * Registration fills a map and a list of locale names in the order they first appeared. A lookup
 * splits the name into parts, probes the map with names rebuilt from them, and walks the list only
 * when those all miss. The text found stays in the map, and the caller gets a copy with its
 * placeholders filled in.
 */
#include "platform/util/CI18nEngine.hpp"

#include <cstdlib>
#include <string_view>

namespace Zudorozid::I18n {

// Parts are cut off from the right, so each search sees only what is left: "sr_RS.UTF-8@latin"
// yields modifier "latin", codeset "UTF-8", territory "RS" and language "sr". A part that is
// absent stays empty.
CI18nLocale::CI18nLocale(std::string name) : m_name(std::move(name)) {
    std::string_view rest = m_name;
    if (const size_t at = rest.find('@'); at != std::string_view::npos) {
        m_modifier = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
        m_codeset = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    if (const size_t underscore = rest.find('_'); underscore != std::string_view::npos) {
        m_territory = rest.substr(underscore + 1);
        rest = rest.substr(0, underscore);
    }
    m_language = rest;
}

void CI18nEngine::registerEntry(const std::string& locale, I18nKey key, std::string text) {
    auto [it, inserted] = m_entries.try_emplace(locale);
    // Only a locale's first entry adds it here, so the list holds each name once. Registering a
    // key again replaces its text.
    if (inserted)
        m_registrationOrder.push_back(locale);
    it->second[key] = std::move(text);
}

CI18nLocale CI18nEngine::getSystemLocale() const {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        const std::string_view name = value;
        if (name == "C" || name == "POSIX" || name.starts_with("C."))
            return CI18nLocale{};
        return CI18nLocale{std::string(name)};
    }
    return CI18nLocale{};
}

const std::string* CI18nEngine::find(const std::string& locale, I18nKey key) const {
    const auto it = m_entries.find(locale);
    if (it == m_entries.end())
        return nullptr;
    const auto text = it->second.find(key);
    return text == it->second.end() ? nullptr : &text->second;
}

const std::string* CI18nEngine::findForLocale(const std::string& locale, I18nKey key) const {
    const CI18nLocale parsed(locale);
    const std::string base =
        parsed.territory().empty() ? parsed.language() : parsed.language() + "_" + parsed.territory();
    // For "sr_RS.UTF-8@latin" this gives that name, "sr_RS@latin", "sr_RS" and "sr". A plain "de"
    // repeats itself, which only costs extra lookups.
    std::vector<std::string> candidates = {locale};
    if (!parsed.modifier().empty())
        candidates.push_back(base + "@" + parsed.modifier());
    candidates.push_back(base);
    candidates.push_back(parsed.language());
    for (const auto& candidate : candidates)
        if (const std::string* text = find(candidate, key))
            return text;
    if (parsed.language().empty())
        return nullptr;

    // Same language; a locale with the same modifier (a script such as "latin") first.
    for (const bool sameModifier : {true, false}) {
        // A locale of the right language that lacks the key is passed over, and the walk goes on
        // to the next one.
        for (const auto& registered : m_registrationOrder) {
            const CI18nLocale other(registered);
            if (other.language() != parsed.language() || (sameModifier && other.modifier() != parsed.modifier()))
                continue;
            if (const std::string* text = find(registered, key))
                return text;
        }
    }
    return nullptr;
}

std::string CI18nEngine::localizeEntry(const std::string& locale, I18nKey key,
                                       const std::unordered_map<std::string, std::string>& vars) const {
    const std::string* text = locale.empty() ? nullptr : findForLocale(locale, key);
    // The fallback is looked up by its exact name only, with none of the loosening above.
    if (!text)
        text = find(m_fallback, key);
    if (!text)
        return {};
    if (vars.empty())
        return *text;
    std::string out;
    out.reserve(text->size());
    for (size_t i = 0; i < text->size(); ++i) {
        if ((*text)[i] == '{') {
            const size_t close = text->find('}', i + 1);
            if (close != std::string::npos) {
                // An unknown name leaves its brace in the output and scanning resumes at the next
                // character, so in "{a{b}" the inner "{b}" is still replaced. Inserted values are
                // not scanned again.
                const auto var = vars.find(text->substr(i + 1, close - i - 1));
                if (var != vars.end()) {
                    out += var->second;
                    i = close;
                    continue;
                }
            }
        }
        out += (*text)[i];
    }
    return out;
}

} // namespace Zudorozid::I18n
