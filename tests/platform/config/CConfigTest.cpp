/*
 * Pins down the configuration format by parsing small texts and files and comparing the stored
 * values and error messages. Most tests build a fresh CConfig through makeConfig(), feed it text
 * and read keys back with value(). The order matters throughout: keys are declared with their
 * defaults, commence() closes the list, and only then is anything parsed. Later tests cover which
 * files are accepted and how a key with its own check behaves over several parses.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "core/ProcessHarness.hpp"
#include "platform/config/CConfig.hpp"

using namespace Zelklang;

namespace {

// A small set of keys of every type, as a program would declare them.
std::unique_ptr<CConfig> makeConfig(const std::string& path = "") {
    SConfigOptions options;
    options.allowMissingFile = true;
    // Marks the record as filled in. Without it the other options are ignored, as
    // MissingFileAndOptionsRecord shows.
    options.magic = CONFIG_OPTIONS_MAGIC;
    auto config = std::make_unique<CConfig>(path, options);
    config->addConfigValue("general:grab_focus", INT{1});
    config->addConfigValue("finders:math_prefix", STRING{"="});
    config->addConfigValue("finders:font_prefix", STRING{"'"});
    config->addConfigValue("ui:window_size", VEC2{400, 260});
    config->addConfigValue("a:b:c", INT{7});
    // Every key must be declared before this call, because later ones are ignored.
    config->commence();
    return config;
}

// The key must be declared, since the index is used without a test, and T must be its exact
// declared type, or std::get throws.
template <typename T>
T value(const CConfig& config, const char* key) {
    return std::get<T>(config.valueAt(*config.indexOf(key)));
}

} // namespace

TEST(CConfig, IntForms) {
    struct SCase {
        std::string text;
        std::optional<INT> value; // nothing: a parse error, the default stays
    };
    // The two ends of the 64-bit range are accepted, and one step beyond the upper end is an
    // error, not a clamped value. A sign may stand before a hexadecimal number, so "-0x10" is -16,
    // but a blank after the sign is refused.
    const std::vector<SCase> cases = {
        {"0", 0},
        {"42", 42},
        {"-5", -5},
        {"+5", 5},
        {"0x1F", 31},
        {"0XfF", 255},
        {"-0x10", -16},
        {"true", 1},
        {"yes", 1},
        {"on", 1},
        {"TRUE", 1},
        {"false", 0},
        {"no", 0},
        {"Off", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"0x", std::nullopt},
        {"- 1", std::nullopt},
        {"1 2", std::nullopt},
        {"3 # a comment", 3},
    };
    for (const auto& c : cases) {
        // A new configuration for each case, so no value can carry over from the one before.
        auto config = makeConfig();
        const auto result = config->parseText("general:grab_focus = " + c.text + "\n");
        EXPECT_EQ(result.error, !c.value.has_value()) << c.text << ": " << result.errorText;
        // A refused text must leave the declared default, 1. The cases that expect 1 therefore
        // rely on the error check above to show that they were really parsed.
        EXPECT_EQ(value<INT>(*config, "general:grab_focus"), c.value.value_or(1)) << c.text;
    }
}

TEST(CConfig, Vec2Forms) {
    struct SCase {
        std::string text;
        std::optional<VEC2> value;
    };
    // Blanks, a comma or both may separate the numbers, and there must be exactly two. "nan" and
    // "inf" are refused, and so is 1e99, although it is a finite number.
    const std::vector<SCase> cases = {
        {"800 600", VEC2{800, 600}}, {"800, 600", VEC2{800, 600}},
        {"800,600", VEC2{800, 600}}, {"  1.5\t 2.25 ", VEC2{1.5, 2.25}},
        {"-1 0", VEC2{-1, 0}},       {"800 600 # wide", VEC2{800, 600}},
        {"800", std::nullopt},       {"800 600 1", std::nullopt},
        {"a b", std::nullopt},       {"800,", std::nullopt},
        {"nan 1", std::nullopt},     {"inf 1", std::nullopt},
        {"1e99 1", std::nullopt},
    };
    for (const auto& c : cases) {
        auto config = makeConfig();
        // There is no newline at the end here, so this also shows that an unfinished last line is
        // parsed.
        const auto result = config->parseText("ui:window_size = " + c.text);
        EXPECT_EQ(result.error, !c.value.has_value()) << c.text << ": " << result.errorText;
        EXPECT_EQ(value<VEC2>(*config, "ui:window_size"), c.value.value_or(VEC2{400, 260})) << c.text;
    }
}

TEST(CConfig, StringsTakeTheRestOfTheLine) {
    auto config = makeConfig();
    // For a string, "#" is part of the value and does not begin a comment, unlike after a number.
    // Blanks around the value and the carriage return are dropped, while those inside it stay.
    const auto result = config->parseText("finders:math_prefix = #\n"
                                          "finders:font_prefix =   a value # with = signs  \r\n");
    EXPECT_FALSE(result.error) << result.errorText;
    EXPECT_EQ(value<STRING>(*config, "finders:math_prefix"), "#");
    EXPECT_EQ(value<STRING>(*config, "finders:font_prefix"), "a value # with = signs");

    config->parseText("finders:math_prefix =\n");
    // An empty value is valid for a string and replaces the default "=", whereas an integer key
    // reports an error for it.
    EXPECT_EQ(value<STRING>(*config, "finders:math_prefix"), "");
}

TEST(CConfig, SectionsNestedAndFlat) {
    auto config = makeConfig();
    // Section names are joined to the key with colons, so "c" inside "b" inside "a" sets a:b:c.
    // Comments may be indented or follow an opening brace.
    const auto result = config->parseText("# a comment\n"
                                          "   # an indented comment\n"
                                          "general {\n"
                                          "    grab_focus = 0\n"
                                          "}\n"
                                          "finders { # trailing comment\n"
                                          "  math_prefix = ?\n"
                                          "}\n"
                                          "a {\n"
                                          "  b {\n"
                                          "    c = 9\n"
                                          "  }\n"
                                          "}\n"
                                          "ui:window_size = 1 2\n"
                                          "finders:font_prefix = !\n");
    EXPECT_FALSE(result.error) << result.errorText;
    EXPECT_EQ(value<INT>(*config, "general:grab_focus"), 0);
    EXPECT_EQ(value<STRING>(*config, "finders:math_prefix"), "?");
    EXPECT_EQ(value<INT>(*config, "a:b:c"), 9);
    EXPECT_EQ(value<VEC2>(*config, "ui:window_size"), (VEC2{1, 2}));
    EXPECT_EQ(value<STRING>(*config, "finders:font_prefix"), "!");

    // A section prefix joins a flat key too; the last assignment wins.
    config->parseText("a {\n b:c = 3\n}\na:b:c = 4\n");
    EXPECT_EQ(value<INT>(*config, "a:b:c"), 4);
}

TEST(CConfig, ErrorsNameTheFirstLineAndCountTheRestWhileGoodLinesApply) {
    struct SCase {
        std::string text;
        std::string error;
    };
    const std::vector<SCase> cases = {
        {"general:grab_focus = 0\nnope = 1\n", "line 2: unknown key \"nope\""},
        {"x\n", "line 1: expected \"key = value\", got \"x\""},
        {"}\n", "line 1: unexpected \"}\""},
        {"\n\ngeneral {\n", "line 3: section \"general\" is not closed"},
        {"bad name {\n}\n", "line 1: invalid section name \"bad name\""},
        {" = 3\n", "line 1: invalid key \"\""},
        {"general:grab_focus = maybe\n",
         "line 1: \"general:grab_focus\" needs an integer or true/false, got \"maybe\""},
        {"ui:window_size = 1\n", "line 1: \"ui:window_size\" needs two numbers, got \"1\""},
        {"a {\nnope = 1\n}\nb = 2\nc\n", "line 2: unknown key \"a:nope\" (and 2 more)"},
        // The unclosed section opened before the other error, so it comes first.
        {"ui {\nnope = 1\n", "line 1: section \"ui\" is not closed (and 1 more)"},
    };
    for (const auto& c : cases) {
        auto config = makeConfig();
        const auto result = config->parseText(c.text);
        EXPECT_TRUE(result.error) << c.text;
        EXPECT_EQ(result.errorText, c.error) << c.text;
    }

    // Every well-formed line takes effect around the broken ones.
    auto config = makeConfig();
    const auto result = config->parseText("general:grab_focus = 0\n"
                                          "finders:math_prefix\n"
                                          "finders:font_prefix = \"\n"
                                          "ui:window_size = wide\n"
                                          "a:b:c = 11\n");
    EXPECT_EQ(result.errorText, "line 2: expected \"key = value\", got \"finders:math_prefix\" (and 1 more)");
    EXPECT_EQ(result.errorLine, 2u);
    EXPECT_EQ(value<INT>(*config, "general:grab_focus"), 0);
    // The key's only line was broken, so it holds its default, as does ui:window_size below.
    EXPECT_EQ(value<STRING>(*config, "finders:math_prefix"), "=");
    EXPECT_EQ(value<STRING>(*config, "finders:font_prefix"), "\"");
    EXPECT_EQ(value<VEC2>(*config, "ui:window_size"), (VEC2{400, 260}));
    EXPECT_EQ(value<INT>(*config, "a:b:c"), 11);
}

TEST(CConfig, EveryParseStartsFromTheDefaults) {
    auto config = makeConfig();
    // Only the first "=" separates key and value, so the value here is "==".
    config->parseText("general:grab_focus = 0\nfinders:math_prefix = ==\n");
    EXPECT_EQ(value<INT>(*config, "general:grab_focus"), 0);
    // The line is gone: its default is back.
    EXPECT_FALSE(config->parseText("finders:math_prefix = ==\n").error);
    EXPECT_EQ(value<INT>(*config, "general:grab_focus"), 1);
    EXPECT_EQ(value<STRING>(*config, "finders:math_prefix"), "==");
}

TEST(CConfig, MissingFileAndOptionsRecord) {
    // A missing or unnamed file leaves the defaults without an error, when the options say so.
    auto missing = makeConfig("/nonexistent/tessaly.conf");
    // parse() reads the path given to the constructor, while parseText() takes its text directly.
    EXPECT_FALSE(missing->parse().error);
    auto unnamed = makeConfig("");
    EXPECT_FALSE(unnamed->parse().error);
    EXPECT_EQ(value<STRING>(*unnamed, "finders:font_prefix"), "'");

    // Without the marker, the record counts as all zero: a missing file is an error.
    SConfigOptions unmarked;
    unmarked.allowMissingFile = true;
    CConfig strict("/nonexistent/tessaly.conf", unmarked);
    strict.addConfigValue("k", INT{1});
    strict.commence();
    EXPECT_TRUE(strict.parse().error);
    // Indexes follow the order of declaration, so 0 is "k". The failed parse has left its default
    // in place.
    EXPECT_EQ(std::get<INT>(strict.valueAt(0)), 1);

    // Keys declared after commence() are ignored.
    strict.addConfigValue("late", INT{2});
    EXPECT_FALSE(strict.indexOf("late"));
}

TEST(CConfig, OnlyARegularFileIsRead) {
    // A FIFO would block a plain open and read forever; a folder cannot be parsed.
    TestSupport::CTempDir dir;
    const std::string fifo = dir.path() + "/fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO has no writer, so a reader that opened it in the ordinary way would hang the test
    // here instead of failing it.
    const auto fromFifo = makeConfig(fifo)->parse();
    EXPECT_TRUE(fromFifo.error);
    EXPECT_EQ(fromFifo.errorText, fifo + " is not a regular file");
    EXPECT_TRUE(makeConfig(dir.path())->parse().error);

    // Too large to be a configuration file: refused, the defaults stay.
    const std::string big = dir.path() + "/big.conf";
    {
        std::ofstream out(big);
        // 2 << 20 is 2097152 characters. They form one long comment, so the text is valid and only
        // its size can cause the refusal.
        out << "finders:math_prefix = x\n" << std::string(2 << 20, '#');
    }
    auto config = makeConfig(big);
    EXPECT_TRUE(config->parse().error);
    // The first line of the file would have set "x", so the default shows that nothing was applied
    // before the refusal.
    EXPECT_EQ(value<STRING>(*config, "finders:math_prefix"), "=");

    const std::string good = dir.path() + "/good.conf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is parsed.
    std::ofstream(good) << "finders:math_prefix = x\n";
    auto fine = makeConfig(good);
    EXPECT_FALSE(fine->parse().error);
    EXPECT_EQ(value<STRING>(*fine, "finders:math_prefix"), "x");
}

// A key declared with a check keeps the value of the last parse when its line is wrong, by
// type or by the check; an unchecked key falls back to its default as before.
TEST(CConfig, ACheckedKeyKeepsItsPreviousValueWhenItsLineIsWrong) {
    SConfigOptions options;
    options.allowMissingFile = true;
    options.magic = CONFIG_OPTIONS_MAGIC;
    CConfig config("", options);
    // A check returns nothing to accept a value, or a reason to refuse it. The reason follows the
    // key name in the error text, so it is worded to continue that sentence.
    const CValueCheck even = [](const CConfigValue& v) -> std::optional<std::string> {
        if (std::get<INT>(v) % 2 == 0)
            return std::nullopt;
        return "needs an even number";
    };
    config.addConfigValue("checked", INT{2}, even);
    config.addConfigValue("plain", INT{5});
    config.commence();

    // Moves both keys away from their defaults of 2 and 5, so that a kept value can be told from a
    // reset one below.
    ASSERT_FALSE(config.parseText("checked = 4\nplain = 6").error);
    // 7 is an integer but fails the check, so "checked" stays at 4. "x" is not an integer, so
    // "plain" goes back to 5 and not to the earlier 6.
    auto result = config.parseText("checked = 7\nplain = x");
    EXPECT_EQ(result.errorText, "line 1: \"checked\" needs an even number; the previous value is kept (and 1 more)");
    EXPECT_EQ(value<INT>(config, "checked"), 4);
    EXPECT_EQ(value<INT>(config, "plain"), 5);

    // The parse before this one failed for the same key, so the 4 has to survive two bad lines in
    // a row.
    result = config.parseText("checked = x");
    EXPECT_EQ(result.errorLine, 1U);
    EXPECT_EQ(value<INT>(config, "checked"), 4) << "wrong by type: kept too";
    // Leaving the key out is not an error and does not keep the old value; only a faulty line does
    // that.
    EXPECT_FALSE(config.parseText("").error);
    EXPECT_EQ(value<INT>(config, "checked"), 2) << "a removed line gives the default";
}
