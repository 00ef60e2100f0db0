// The example configuration and the manual page tell users every setting and its default.
// Both are checked against the keys the program declares, so a new key, a changed default
// or a typo in either file shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/CConfigManager.hpp"
#include "platform/config/CConfig.hpp"
#include "platform/util/StringUtils.hpp"

namespace Zelklang {
void PrintTo(const VEC2& v, std::ostream* os) {
    *os << v.x << ", " << v.y;
}
} // namespace Zelklang

namespace {

const std::string EXAMPLE = TESSALY_SOURCE_DIR "/data/tessaly.conf";
const std::string PAGE = TESSALY_SOURCE_DIR "/data/tessaly.1";
const std::string README = TESSALY_SOURCE_DIR "/README.md";

// A value of the same type that no setting has as its default, so that a key the example
// leaves out keeps it and shows.
Zelklang::CConfigValue unlikelyValue(const Zelklang::CConfigValue& like) {
    if (std::holds_alternative<Zelklang::INT>(like))
        return Zelklang::INT{-7777};
    if (std::holds_alternative<Zelklang::VEC2>(like))
        return Zelklang::VEC2{-7777, -7777};
    return Zelklang::STRING{"<not set by the example>"};
}

// The manual page's heading of a setting: "name (TYPE, default VALUE)".
std::string manualHeading(const CConfigManager::SKey& key) {
    const auto& v = key.defaultValue;
    if (const auto* i = std::get_if<Zelklang::INT>(&v))
        return fmt::format("{} (INT, default {})", key.name, *i);
    if (const auto* p = std::get_if<Zelklang::VEC2>(&v))
        return fmt::format("{} (VEC2, default {:g} {:g})", key.name, p->x, p->y);
    const auto& s = std::get<Zelklang::STRING>(v);
    return fmt::format("{} (STRING, default {})", key.name, s.empty() ? "empty" : s);
}

// The first code block after the README's line `heading`, written to a file of its own.
std::string readmeBlockAfter(const std::string& heading, const std::string& folder) {
    std::ifstream readme(README);
    std::string line, block;
    bool seen = false, inside = false;
    while (std::getline(readme, line)) {
        if (!seen) {
            seen = line == heading;
        } else if (line.starts_with("```")) {
            if (inside)
                break;
            inside = true;
        } else if (inside) {
            block += line + "\n";
        }
    }
    const std::string path = folder + "/tessaly.conf";
    std::ofstream(path) << block;
    return path;
}

std::string renderManualPage() {
    const std::string command = fmt::format("MANWIDTH=1000 LC_ALL=C.UTF-8 man -l '{}' 2>/dev/null", PAGE);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string text;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), n);
    pclose(pipe);
    return text;
}

TEST(ExampleConfiguration, SetsEveryKeyToItsDefault) {
    Zelklang::SConfigOptions options; // a missing file must be an error here
    options.magic = Zelklang::CONFIG_OPTIONS_MAGIC;
    Zelklang::CConfig config(EXAMPLE, options);
    const auto& keys = CConfigManager::declaredKeys();
    for (const auto& key : keys)
        config.addConfigValue(key.name, unlikelyValue(key.defaultValue));
    config.commence();

    const auto result = config.parse();
    ASSERT_FALSE(result.error) << result.errorText;
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(config.valueAt(i), keys[i].defaultValue) << keys[i].name;
}

TEST(ManualPage, ListsEveryKeyWithTypeAndDefault) {
    const std::string text = renderManualPage();
    if (text.empty())
        GTEST_SKIP() << "man cannot render " << PAGE;

    std::istringstream lines(text);
    std::vector<std::string> trimmed;
    for (std::string line; std::getline(lines, line);)
        trimmed.push_back(Zudorozid::String::trim(line));

    for (const auto& key : CConfigManager::declaredKeys()) {
        const std::string heading = manualHeading(key);
        EXPECT_NE(std::find(trimmed.begin(), trimmed.end(), heading), trimmed.end())
            << "the manual page has no line \"" << heading << "\"";
    }
}

TEST(Readme, RecommendedSettingsSetWhatTheySay) {
    // A STRING value is the rest of its line: a comment after one became part of the value,
    // and the rules and the terminal it names were never set.
    const std::string folder =
        std::filesystem::temp_directory_path() / ("tessaly-readme-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = readmeBlockAfter("### Recommended settings", folder);
    Zelklang::SConfigOptions options;
    options.magic = Zelklang::CONFIG_OPTIONS_MAGIC;
    Zelklang::CConfig config(path, options);
    for (const auto& key : CConfigManager::declaredKeys())
        config.addConfigValue(key.name, key.defaultValue);
    config.commence();
    const auto result = config.parse();
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(result.error) << result.errorText;
    const auto value = [&](const char* key) { return config.valueAt(size_t(CConfigManager::keyIndex(key))); };
    EXPECT_EQ(value("general:hide_unmatched"), Zelklang::CConfigValue(Zelklang::INT{1}));
    EXPECT_EQ(value("general:fold_diacritics"), Zelklang::CConfigValue(Zelklang::INT{1}));
    EXPECT_EQ(value("general:match_other_layouts"), Zelklang::CConfigValue(Zelklang::INT{1}));
    EXPECT_EQ(value("finders:desktop_entry_rules"), Zelklang::CConfigValue(Zelklang::STRING{"freedesktop"}));
    EXPECT_EQ(value("finders:desktop_terminal"), Zelklang::CConfigValue(Zelklang::STRING{"auto"}));
}

} // namespace
