// A font whose family name fontconfig's scan rules make start with "-": copying its name once
// handed wl-copy options ("-pt text/zqfont" replaced the primary selection). Its own binary,
// since fontconfig reads its configuration once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "finders/CFontFinder.hpp"
#include "finders/FinderTestSupport.hpp"

using namespace FinderTest;

TEST(FontScanRules, AFamilyBeginningWithADashIsCopiedAsText) {
    CTempDir dir;
    const auto fonts = dir.path() / "fonts";
    std::filesystem::create_directories(fonts);
    std::error_code error;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "DejaVuSans.ttf", error);
    ASSERT_FALSE(error) << "the DejaVu fonts (fonts-dejavu-core) are needed";
    const auto config = dir.path() / "fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << fonts.string() << "</dir>\n"
                          << "  <cachedir>" << (dir.path() / "cache").string() << "</cachedir>\n"
                          << "  <match target=\"scan\">\n"
                          << "    <test name=\"family\"><string>DejaVu Sans</string></test>\n"
                          << "    <edit name=\"family\" mode=\"assign\" binding=\"same\"><string>-pt</string></edit>\n"
                          << "  </match>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", config.c_str(), 1);

    CFontFinder finder;
    const auto results = finder.getResultsForQuery("pt");
    ASSERT_FALSE(results.empty());
    ASSERT_EQ(results[0].label, "-pt Book");
    CFakeWlCopy wlCopy;
    results[0].result->run();
    EXPECT_EQ(wlCopy.nextCall(), (SCopyCall{{}, "-pt Book"}));
}
