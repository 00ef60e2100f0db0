#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zudorozid::I18n {

using I18nKey = uint64_t;

// A locale name as the system spells it: language[_territory][.codeset][@modifier].
class CI18nLocale {
public:
    CI18nLocale() = default;
    explicit CI18nLocale(std::string name);

    // The full name; empty for "no locale" (unset, "C", "POSIX").
    const std::string& locale() const { return m_name; }
    const std::string& language() const { return m_language; }
    const std::string& territory() const { return m_territory; }
    const std::string& codeset() const { return m_codeset; }
    const std::string& modifier() const { return m_modifier; }

private:
    std::string m_name;
    std::string m_language;
    std::string m_territory;
    std::string m_codeset;
    std::string m_modifier;
};

// Texts per locale and key. A lookup tries, in order: the exact locale name; the name without
// its codeset ("de_DE.UTF-8" -> "de_DE", "sr_RS.UTF-8@latin" -> "sr_RS@latin"); that without
// its modifier ("sr_RS@euro" -> "sr_RS"); the language alone ("es_MX" -> "es"); the first
// registered locale of the same language ("fr_CA" -> "fr_FR"); then the fallback locale.
// Not thread-safe for registration; lookups after registration may run on any thread.
class CI18nEngine {
public:
    void setFallbackLocale(const std::string& locale) { m_fallback = locale; }
    const std::string& fallbackLocale() const { return m_fallback; }

    void registerEntry(const std::string& locale, I18nKey key, std::string text);

    // From LC_ALL, LC_MESSAGES, LANG: the first that is set and not empty decides; "C",
    // "POSIX" and "C.<codeset>" mean no locale (the fallback's texts are used).
    CI18nLocale getSystemLocale() const;

    // The text for `key` in `locale`, with every "{name}" replaced by vars' value for name.
    // Empty when neither the locale nor the fallback has the key.
    std::string localizeEntry(const std::string& locale, I18nKey key,
                              const std::unordered_map<std::string, std::string>& vars = {}) const;

private:
    const std::string* find(const std::string& locale, I18nKey key) const;
    // Every step of the lookup above but the fallback locale.
    const std::string* findForLocale(const std::string& locale, I18nKey key) const;

    std::string m_fallback = "en_US";
    // locale name -> key -> text
    std::map<std::string, std::map<I18nKey, std::string>> m_entries;
    std::vector<std::string> m_registrationOrder;
};

} // namespace Zudorozid::I18n
