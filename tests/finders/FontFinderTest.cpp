/*
 * Runs the font finder against a small private font directory. The suite set-up copies DejaVu
 * files into a temporary directory, writes a fontconfig configuration naming it, points the
 * environment there and only then builds the one finder that most tests share through static
 * members. The tests read its listing and its ranked rows, and run one row with a fake wl-copy on
 * PATH to see what reaches the clipboard. The last test builds a finder of its own in a child
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <fstream>

#include "finders/CFontFinder.hpp"
#include "finders/FinderTestSupport.hpp"

using namespace FinderTest;

namespace {

const std::filesystem::path DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu";

// fontconfig reads its configuration once per process, so the whole binary sees one small
// font directory: DejaVu Sans, and DejaVu Sans Bold installed twice (two files, one face).
class FontFinderTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new CTempDir();
        const auto fonts = s_dir->path() / "fonts";
        std::filesystem::create_directories(fonts / "copy");
        std::error_code error;
        std::filesystem::copy_file(DEJAVU_DIR / "DejaVuSans.ttf", fonts / "DejaVuSans.ttf", error);
        std::filesystem::copy_file(DEJAVU_DIR / "DejaVuSans-Bold.ttf", fonts / "DejaVuSans-Bold.ttf", error);
        // Another file name in a subdirectory: fontconfig scans directories recursively, so the
        // Bold face turns up a second time.
        std::filesystem::copy_file(DEJAVU_DIR / "DejaVuSans-Bold.ttf", fonts / "copy" / "Bold-again.ttf", error);
        s_fontsCopied = !error;

        const auto config = s_dir->path() / "fonts.conf";
        // The cache directory lies in the temporary tree too, so the run neither uses nor fills
        // the user's font cache. The unnamed stream closes at the end of this statement, which
        // leaves the file complete before fontconfig opens it.
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << fonts.string()
                              << "</dir>\n  <cachedir>" << (s_dir->path() / "cache").string()
                              << "</cachedir>\n</fontconfig>\n";
        // Has to come before the finder is built: a configuration that fontconfig has already
        // loaded would not follow the variable.
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        s_finder = new CFontFinder();
    }
    static void TearDownTestSuite() {
        // fontconfig stays initialised, as in the program; only our files go.
        delete s_finder;
        delete s_dir;
    }

    // FAIL is a fatal failure, and after one in SetUp googletest skips the test body.
    void SetUp() override {
        if (!s_fontsCopied)
            FAIL() << "the DejaVu fonts (fonts-dejavu-core) are needed";
    }

    // Static because googletest makes a new fixture object for each test, while the directory and
    // the finder have to outlast them all.
    static inline CTempDir* s_dir = nullptr;
    static inline CFontFinder* s_finder = nullptr;
    static inline bool s_fontsCopied = false;
};

} // namespace

TEST_F(FontFinderTest, ListsEveryFaceOncePerFile) {
    ASSERT_TRUE(s_finder->fontsAvailable());
    std::vector<std::string> names;
    for (const auto& entry : s_finder->entries())
        names.emplace_back(entry->value());
    // Sorted so that the check does not depend on the order in which fontconfig lists files.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans Bold", "DejaVu Sans Bold", "DejaVu Sans Book"}));
}

TEST_F(FontFinderTest, FindsAFaceByItsLowerCasedNameAndDrawsItInItsOwnFace) {
    const auto results = s_finder->getResultsForQuery("DejaVu Sans Bold");
    // The Book face is returned as well, behind the two Bold rows: a weaker match is ranked lower,
    // not dropped.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(labels(results), (std::vector<std::string>{"DejaVu Sans Bold", "DejaVu Sans Bold", "DejaVu Sans Book"}));
    for (const auto& r : results) {
        EXPECT_EQ(r.fontFamily, r.label);
        EXPECT_FALSE(r.hasIcon);
        EXPECT_TRUE(r.icon.empty());
        EXPECT_EQ(r.result->type(), 2);
        EXPECT_EQ(r.result->frequency(), 0u);
        ASSERT_EQ(r.result->fuzzables().size(), 1u);
    }
    EXPECT_EQ(results[0].result->value(), "DejaVu Sans Bold");
    EXPECT_EQ(results[0].result->fuzzables()[0], "dejavu sans bold");
    // Two files of one face: two results, not one.
    EXPECT_NE(results[0].result.get(), results[1].result.get());
}

TEST_F(FontFinderTest, EmptyQueryListsTheFacesInFontconfigOrder) {
    const auto results = s_finder->getResultsForQuery("");
    ASSERT_EQ(results.size(), s_finder->entries().size());
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].result, s_finder->entries()[i]);
}

TEST_F(FontFinderTest, CopiesTheFontNameAsTheOnlyArgument) {
    const auto results = s_finder->getResultsForQuery("dejavu sans book");
    ASSERT_FALSE(results.empty());
    ASSERT_EQ(results[0].label, "DejaVu Sans Book");

    // Must exist before run(), since it changes PATH. The expected call has no arguments at all;
    // the name arrives on standard input.
    CFakeWlCopy wlCopy;
    results[0].result->run();
    EXPECT_EQ(wlCopy.nextCall(), (SCopyCall{{}, "DejaVu Sans Book"}));
}

TEST_F(FontFinderTest, LeavesFontconfigToItsOtherUsers) {
    // The toolkit's text drawing keeps fontconfig's cached faces referenced, as this sorted
    // set does; shutting fontconfig down under it aborts the process.
    EXPECT_EXIT(
        {
            FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            FcFontSet* inUse = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
            delete new CFontFinder();
            const bool stillUsable = inUse && inUse->nfont > 0 && FcConfigGetCurrent() != nullptr;
            FcFontSetDestroy(inUse);
            FcPatternDestroy(pattern);
            _exit(stillUsable ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
