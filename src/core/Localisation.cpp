/*
 * Gives the program's texts in the user's locale, from one engine filled out of the table here.
 * registerTranslations has to run first; after that localise works out the locale and looks the
 * key up under it on each call. Nothing caches the locale, so a changed configuration value counts
 * from the next call on.
 */
#include "core/Localisation.hpp"

#include "core/CSimpleConfigValue.hpp"

namespace {

// Each row is one locale's text for SEARCH_PLACEHOLDER, the only key so far. The "en_US" row has
// to stay, because registerTranslations names that locale as the fallback.
constexpr STranslation PLACEHOLDERS[] = {
    {"ar", "بحث..."},           {"as_IN", "অনুসন্ধান..."},  {"ca_ES", "Cercar..."},      {"cs_CZ", "Hledat..."},
    {"da_DK", "Søg..."},        {"de_DE", "Suche..."},    {"el_GR", "Αναζήτηστε..."},  {"en_US", "Search..."},
    {"es", "Buscar..."},        {"et_EE", "Otsi..."},     {"fa", "جستجو..."},          {"fi_FI", "Hae..."},
    {"fr_FR", "Rechercher..."}, {"he", "חיפוש..."},       {"hi_IN", "खोजें..."},         {"hu_HU", "Keresés..."},
    {"id_ID", "Cari..."},       {"it_IT", "Cerca..."},    {"ja_JP", "検索..."},        {"ko_KR", "검색..."},
    {"ku", "Bigere..."},        {"lt_LT", "Paieška..."},  {"lv_LV", "Meklēt..."},      {"ml_IN", "തിരയുക..."},
    {"nb_NO", "Søk..."},        {"nl_NL", "Zoeken..."},   {"pl_PL", "Szukaj..."},      {"pt_BR", "Buscar..."},
    {"pt_PT", "Procurar..."},   {"pa_IN", "ਖੋਜ..."},       {"ro_RO", "Caută..."},       {"ru_RU", "Поиск..."},
    {"sl_SI", "Iščite..."},     {"sr_RS", "Тражи..."},    {"sr_RS@latin", "Traži..."}, {"sv_SE", "Sök..."},
    {"ta_IN", "தேடவும்..."},     {"te_IN", "శోధన..."},      {"tr_TR", "Ara..."},         {"tt_RU", "Эзләү..."},
    {"uk_UA", "Пошук..."},      {"vi_VN", "Tìm kiếm..."}, {"zh_CN", "搜索..."},        {"zh_TW", "搜尋..."},
    {"ne_NP", "खोज..."},
};

} // namespace

Zudorozid::I18n::CI18nEngine& localisationEngine() {
    // Built on the first call, so code in other source files cannot reach it before it is
    // constructed.
    static Zudorozid::I18n::CI18nEngine engine;
    return engine;
}

std::span<const STranslation> placeholderTranslations() {
    // The table has static storage, so the span stays valid for the whole run.
    return PLACEHOLDERS;
}

void registerTranslations() {
    auto& engine = localisationEngine();
    engine.setFallbackLocale("en_US");
    for (const auto& row : PLACEHOLDERS)
        engine.registerEntry(row.locale, SEARCH_PLACEHOLDER, row.text);
}

std::string activeLocale() {
    // The key is looked up once, on the first call, and would abort the process there if it were
    // not declared. The handle keeps only the key's index, so get() below still reads the current
    // value each time.
    static CSimpleConfigValue<Zelklang::STRING> overrideLocale("locale:override");
    std::string locale = overrideLocale.get();
    if (locale.empty())
        locale = localisationEngine().getSystemLocale().locale();
    return locale;
}

std::string localise(eTranslationKey key, const std::unordered_map<std::string, std::string>& vars) {
    return localisationEngine().localizeEntry(activeLocale(), key, vars);
}
