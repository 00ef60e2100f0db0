/*
 * Registers a small set of translations and checks which text a requested locale gets as the
 * lookup loosens from the exact name to the language and finally to the fallback locale. Other
 * tests cover variables in a text, keys without an entry, and the choice of the system locale from
 * environment variables. The lookup and system locale tests run through tables, with one engine
 * shared by all rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/util/CI18nEngine.hpp"
#include "support/CScopedEnvironment.hpp"

using namespace Zudorozid::I18n;
using TestSupport::CScopedEnvironment;

namespace {

CI18nEngine makeEngine() {
    CI18nEngine engine;
    engine.setFallbackLocale("en_US");
    // The order of registration counts: a request for plain "pt" expects the text of pt_BR because
    // that entry comes before pt_PT.
    for (const auto& [locale, text] : std::vector<std::pair<std::string, std::string>>{
             {"de_DE", "Suche..."},
             {"en_US", "Search..."},
             {"es", "Buscar..."},
             {"pt_BR", "Buscar..."},
             {"pt_PT", "Procurar..."},
             {"sr_RS", "Тражи..."},
             {"sr_RS@latin", "Traži..."},
             {"fr_FR", "Rechercher..."},
         })
        engine.registerEntry(locale, 0, text);
    // One variable stands here twice and another is never given a value, so the text shows both
    // repeated replacement and what stays behind for an unknown name.
    engine.registerEntry("de_DE", 1, "Hallo {name}, {name}! {unknown}");
    return engine;
}

} // namespace

TEST(CI18nEngine, LookupFallsBackStepByStep) {
    const auto engine = makeEngine();
    struct SCase {
        std::string locale;
        std::string text;
    };
    const std::vector<SCase> cases = {
        {"de_DE", "Suche..."},
        {"de_DE.UTF-8", "Suche..."}, // codeset dropped
        {"de_DE@euro", "Suche..."},  // modifier dropped when no entry carries it
        {"de_DE.ISO-8859-15@euro", "Suche..."},
        {"de_AT", "Suche..."}, // same language, another territory
        {"de", "Suche..."},
        {"sr_RS@latin", "Traži..."},
        {"sr_RS.UTF-8@latin", "Traži..."}, // codeset dropped, modifier kept
        {"sr_RS", "Тражи..."},
        {"sr_ME@latin", "Traži..."}, // same language and script
        {"es_MX", "Buscar..."},      // language alone
        {"es_MX.UTF-8", "Buscar..."},
        {"pt", "Buscar..."}, // first registered of the language
        {"pt_PT", "Procurar..."},
        {"fr_CA", "Rechercher..."},
        {"xx_YY", "Search..."}, // unknown: the fallback
        {"", "Search..."},
        {"C", "Search..."},
        {"DE_de", "Search..."}, // names are case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine.localizeEntry(c.locale, 0, {}), c.text) << c.locale;
}

TEST(CI18nEngine, MissingKeysAndVariables) {
    const auto engine = makeEngine();
    EXPECT_EQ(engine.localizeEntry("de_DE", 1, {{"name", "Ana"}}), "Hallo Ana, Ana! {unknown}");
    // Key 1 exists only in German: other locales fall back to en_US, which lacks it too.
    EXPECT_EQ(engine.localizeEntry("fr_FR", 1, {}), "");
    // Key 7 is registered in no locale, so even the fallback has nothing and the result is an
    // empty string.
    EXPECT_EQ(engine.localizeEntry("de_DE", 7, {}), "");

    // German has no entry in this engine, so the request can only be answered through the
    // fallback, and the same call shows which of the two French entries survived.
    CI18nEngine other;
    other.setFallbackLocale("fr_FR");
    other.registerEntry("fr_FR", 0, "Rechercher...");
    other.registerEntry("fr_FR", 0, "Chercher...");
    EXPECT_EQ(other.localizeEntry("de_DE", 0, {}), "Chercher...") << "a later entry replaces an earlier one";
}

TEST(CI18nEngine, SystemLocaleFromTheEnvironment) {
    using O = std::optional<std::string>;
    struct SCase {
        O all, messages, lang;
        std::string expected;
    };
    // The first variable that is set and not empty decides, in the order LC_ALL, LC_MESSAGES,
    // LANG. A plain locale such as C ends the search with an empty name: LC_ALL=C gives ""
    // although LC_MESSAGES says fr_FR.
    const std::vector<SCase> cases = {
        {O("de_DE.UTF-8"), O("fr_FR"), O("es_ES"), "de_DE.UTF-8"},
        {O(""), O("fr_FR"), O("es_ES"), "fr_FR"},
        {std::nullopt, std::nullopt, O("sr_RS@latin"), "sr_RS@latin"},
        {std::nullopt, O(""), O(""), ""},
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {O("C"), O("fr_FR"), O("es_ES"), ""},
        {O("POSIX"), std::nullopt, O("es_ES"), ""},
        {std::nullopt, std::nullopt, O("C.UTF-8"), ""},
    };
    const auto engine = makeEngine();
    for (const auto& c : cases) {
        // The environment must be in place before the locale is asked for, and it lasts for one
        // row, so no row sees the values of another.
        const CScopedEnvironment env({{"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}});
        const auto locale = engine.getSystemLocale();
        EXPECT_EQ(locale.locale(), c.expected);
    }
    const CScopedEnvironment env(
        {{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", "sr_RS.UTF-8@latin"}});
    const auto locale = engine.getSystemLocale();
    EXPECT_EQ(locale.language(), "sr");
    EXPECT_EQ(locale.territory(), "RS");
    EXPECT_EQ(locale.codeset(), "UTF-8");
    EXPECT_EQ(locale.modifier(), "latin");
}
