#include <gtest/gtest.h>

#include "core/ConfigFixture.hpp"
#include "core/Localisation.hpp"

namespace {

class LocalisationTest : public TestSupport::CConfigFixture {
protected:
    void SetUp() override {
        CConfigFixture::SetUp();
        for (const char* name : LOCALE_VARS) {
            const char* v = std::getenv(name);
            m_savedLocale.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(name);
        }
        registerTranslations();
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(LOCALE_VARS); ++i) {
            if (m_savedLocale[i])
                ::setenv(LOCALE_VARS[i], m_savedLocale[i]->c_str(), 1);
            else
                ::unsetenv(LOCALE_VARS[i]);
        }
        CConfigFixture::TearDown();
    }

    std::string placeholderWith(const std::string& override, const char* lang) {
        writeFile(m_confPath, "locale:override = " + override + "\n");
        if (lang)
            ::setenv("LANG", lang, 1);
        else
            ::unsetenv("LANG");
        startManager();
        return localise(SEARCH_PLACEHOLDER);
    }

    static constexpr const char* LOCALE_VARS[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> m_savedLocale;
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
