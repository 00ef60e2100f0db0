/*
 * Checks which translation of the search placeholder is chosen from the configured override and
 * the LANG variable, and then the shape of the translation table. Every lookup rewrites the
 * configuration file, sets or clears LANG and starts the manager before asking for the text, so no
 * row depends on the one before it.
 */
#include <gtest/gtest.h>

#include "core/ConfigFixture.hpp"
#include "core/Localisation.hpp"

namespace {

class LocalisationTest : public TestSupport::CConfigFixture {
protected:
    void SetUp() override {
        CConfigFixture::SetUp();
        // LC_ALL and LC_MESSAGES outrank LANG, so a value inherited from the machine running the
        // tests could hide the one a row sets.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            m_env.set(name, std::nullopt);
        registerTranslations();
    }

    // A null lang leaves LANG unset, and an empty override still writes the key, with nothing
    // after the equals sign.
    std::string placeholderWith(const std::string& override, const char* lang) {
        writeFile(m_confPath, "locale:override = " + override + "\n");
        m_env.set("LANG", lang ? std::optional<std::string>(lang) : std::nullopt);
        startManager();
        return localise(SEARCH_PLACEHOLDER);
    }
};

} // namespace

TEST_F(LocalisationTest, OverrideOrSystemLocale) {
    struct SCase {
        std::string override;
        const char* lang;
        std::string text;
    };
    const std::vector<SCase> cases = {
        {"de_DE", nullptr, "Suche..."},
        {"sr_RS@latin", nullptr, "Traži..."},
        {"sr_RS", nullptr, "Тражи..."},
        {"xx_XX", nullptr, "Search..."},
        {"de_DE", "fr_FR.UTF-8", "Suche..."}, // the override wins over the system
        {"", "de_DE.UTF-8", "Suche..."},
        {"", "sr_RS.UTF-8@latin", "Traži..."},
        {"", "es_MX", "Buscar..."},
        {"", "pt_BR", "Buscar..."},
        {"", "ja_JP.UTF-8", "検索..."},
        {"", "zz", "Search..."},
        {"", "C", "Search..."},
        {"", nullptr, "Search..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeholderWith(c.override, c.lang), c.text) << c.override << " / " << (c.lang ? c.lang : "-");
}

TEST_F(LocalisationTest, TableShape) {
    const auto rows = placeholderTranslations();
    // Stops here on a wrong count, because front() and back() below need a table that is not
    // empty.
    ASSERT_EQ(rows.size(), 45u);
    std::set<std::string> locales;
    for (const auto& row : rows) {
        EXPECT_TRUE(std::string_view(row.text).ends_with("...")) << row.locale;
        locales.insert(row.locale);
    }
    EXPECT_EQ(locales.size(), 45u) << "every locale once";
    EXPECT_EQ(std::string(rows.front().locale), "ar");
    EXPECT_EQ(std::string(rows.back().locale), "ne_NP");
    EXPECT_EQ(localisationEngine().fallbackLocale(), "en_US");
}
