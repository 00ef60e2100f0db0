#include <cairo.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/toolkit/CSystemIconProvider.hpp"
#include "support/CTempDir.hpp"

using namespace Vazarovizid;
namespace fs = std::filesystem;

namespace {

void writePng(const fs::path& path, int size, uint32_t argb) {
    fs::create_directories(path.parent_path());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
}

const std::string GREEN_SVG =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#00ff00"/></svg>)";

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void writeGzip(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
    gzclose(f);
}

uint32_t centre(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const unsigned char* row =
        cairo_image_surface_get_data(s) + static_cast<size_t>(h / 2) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[w / 2];
}

// Two themes (ours inherits nothing, hicolor below it) and a pixmaps folder.
struct SThemes {
    CTempDir dir;
    fs::path icons = dir.path() / "icons";
    fs::path pixmaps = dir.path() / "pixmaps";

    SThemes() {
        writeText(icons / "Ours/index.theme",
                  "[Icon Theme]\nName=Ours\nDirectories=16x16/apps,48x48/apps,scalable/apps\n\n"
                  "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
                  "[scalable/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        writeText(icons / "hicolor/index.theme",
                  "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
        writePng(icons / "Ours/16x16/apps/sized.png", 16, 0xFFFF0000);
        writePng(icons / "Ours/48x48/apps/sized.png", 48, 0xFF0000FF);
        writeText(icons / "Ours/scalable/apps/vector.svg", GREEN_SVG);
        writeGzip(icons / "Ours/scalable/apps/packed.svgz", GREEN_SVG);
        writeText(icons / "Ours/48x48/apps/old.xpm",
                  "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"  c None\", \" \"};\n");
        writePng(icons / "hicolor/48x48/apps/sized.png", 48, 0xFFFFFF00);
        writePng(icons / "hicolor/48x48/apps/fallback.png", 48, 0xFFFFFF00);
        writeText(icons / "Ours/48x48/apps/broken.png", "not a png at all");
        writePng(pixmaps / "pix.png", 32, 0xFFFF00FF);
        writeText(pixmaps / "legacy.xpm", "/* XPM */");
    }

    CSystemIconProvider provider() {
        return CSystemIconProvider({icons.string()}, {pixmaps.string()}, {"Ours", "hicolor"});
    }
};

} // namespace

// Where a name is found: our theme before hicolor before pixmaps; the file meant for the
// size; formats we cannot draw and files that only pretend count as not found.
TEST(CSystemIconProvider, ThemeOrderSizesAndFormats) {
    SThemes t;
    auto p = t.provider();
    EXPECT_GT(p.waitForIndex(), 0U);

    struct SCase {
        const char* name;
        int size;
        bool found;
        std::string pathEnd;
    };
    const SCase cases[] = {
        {"sized", 16, true, "Ours/16x16/apps/sized.png"},
        {"sized", 48, true, "Ours/48x48/apps/sized.png"},
        {"sized", 40, true, "Ours/48x48/apps/sized.png"}, // shrink a larger one before blowing up a smaller
        {"vector", 24, true, "Ours/scalable/apps/vector.svg"},
        {"packed", 24, true, "Ours/scalable/apps/packed.svgz"},
        {"fallback", 24, true, "hicolor/48x48/apps/fallback.png"},
        {"pix", 24, true, "pixmaps/pix.png"},
        {"pix.png", 24, true, "pixmaps/pix.png"}, // a file name where an icon name belongs
        {"old", 24, false, ""},
        {"legacy", 24, false, ""},
        {"broken", 48, false, ""},
        {"nothing-by-this-name", 24, false, ""},
        {"", 24, false, ""},
        {"../Ours/48x48/apps/sized", 24, false, ""},
    };
    for (const auto& c : cases) {
        auto d = p.lookupIcon(c.name, c.size);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->found(), c.found) << c.name << " at " << c.size;
        if (c.found) {
            EXPECT_TRUE(d->path().ends_with(c.pathEnd)) << c.name << " at " << c.size << ": " << d->path();
        } else {
            EXPECT_EQ(d->surface(24), nullptr) << c.name;
        }
    }
}

// Icons are drawn at the asked pixel size, from the best file for that size, and cached.
TEST(CSystemIconProvider, DrawsAtThePixelSize) {
    SThemes t;
    auto p = t.provider();
    auto sized = p.lookupIcon("sized", 16);
    cairo_surface_t* small = sized->surface(16);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(small), 16);
    EXPECT_EQ(centre(small), 0xFFFF0000U);
    // On a scale-2 output the 48-pixel file serves 32 pixels better than the 16-pixel one.
    cairo_surface_t* large = sized->surface(32);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(large), 32);
    EXPECT_EQ(centre(large), 0xFF0000FFU);
    EXPECT_EQ(sized->surface(16), small);
    EXPECT_EQ(p.lookupIcon("sized", 16), sized);

    for (const char* vector : {"vector", "packed"}) {
        cairo_surface_t* s = p.lookupIcon(vector, 24)->surface(40);
        ASSERT_NE(s, nullptr) << vector;
        EXPECT_EQ(cairo_image_surface_get_width(s), 40);
        EXPECT_EQ(centre(s), 0xFF00FF00U) << vector;
    }
}

// Absolute paths are opened only when they are regular files of at most 8 MiB; a FIFO is not
// opened for reading in a way that could block.
TEST(CSystemIconProvider, AbsolutePaths) {
    SThemes t;
    auto p = t.provider();
    const fs::path png = t.dir.path() / "file.png";
    writePng(png, 20, 0xFF00FF00);
    const fs::path fifo = t.dir.path() / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = t.dir.path() / "huge.png";
    {
        std::ofstream out(huge, std::ios::binary);
        std::ifstream in(png, std::ios::binary);
        out << in.rdbuf();
    }
    fs::resize_file(huge, 8 * 1024 * 1024 + 1);

    // A few bytes that claim an image of 100000 × 100000 pixels.
    const fs::path bomb = t.dir.path() / "bomb.png";
    {
        std::ifstream in(png, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
        bytes.replace(16, 4, reinterpret_cast<const char*>(side), 4);
        bytes.replace(20, 4, reinterpret_cast<const char*>(side), 4);
        writeText(bomb, bytes);
    }

    EXPECT_TRUE(p.lookupIcon(png.string(), 24)->found());
    EXPECT_FALSE(p.lookupIcon(bomb.string(), 24)->found());
    EXPECT_FALSE(p.lookupIcon(fifo.string(), 24)->found());
    EXPECT_FALSE(p.lookupIcon(huge.string(), 24)->found());
    EXPECT_FALSE(p.lookupIcon(t.dir.path().string(), 24)->found());
    EXPECT_FALSE(p.lookupIcon((t.dir.path() / "missing.png").string(), 24)->found());
}

// A FIFO where a root's index.theme belongs is passed over, not waited on: the index is built
// from the next root that has the theme.
TEST(CSystemIconProvider, AFifoIndexThemeDoesNotHoldTheIndex) {
    SThemes t;
    const fs::path first = t.dir.path() / "first";
    fs::create_directories(first / "Ours");
    ASSERT_EQ(::mkfifo((first / "Ours/index.theme").c_str(), 0600), 0);
    CSystemIconProvider p({first.string(), t.icons.string()}, {}, {"Ours"});
    auto built = std::async(std::launch::async, [&] { return p.waitForIndex(); });
    const auto status = built.wait_for(std::chrono::seconds(20));
    if (status != std::future_status::ready) {
        // A writer that comes and goes lets a blocked open return, so the failure ends the test.
        const int fd = ::open((first / "Ours/index.theme").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    ASSERT_EQ(status, std::future_status::ready);
    EXPECT_GT(built.get(), 0U);
    EXPECT_TRUE(p.lookupIcon("sized", 16)->path().ends_with("icons/Ours/16x16/apps/sized.png"));
}
