#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/util/CI18nEngine.hpp"

// The program's translated texts, by key.
enum eTranslationKey : Zudorozid::I18n::I18nKey {
    SEARCH_PLACEHOLDER = 0,
};

struct STranslation {
    const char* locale;
    const char* text;
};

// The program-wide engine; built empty during static initialisation, filled by
// registerTranslations().
Zudorozid::I18n::CI18nEngine& localisationEngine();

// The placeholder texts in registration order.
std::span<const STranslation> placeholderTranslations();

// Sets the fallback locale "en_US" and registers every translation. Called once at start-up.
void registerTranslations();

// The locale the user reads: "locale:override", or the system locale when that is empty.
std::string activeLocale();

// The text for `key` in the locale of "locale:override", or the system locale when that is
// empty. Call only after the configuration manager exists.
std::string localise(eTranslationKey key, const std::unordered_map<std::string, std::string>& vars = {});
