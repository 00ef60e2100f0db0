// Values are read on the query worker while the main thread parses the file again: a read
// must never see storage that a reload frees.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/CSimpleConfigValue.hpp"
#include "core/ConfigFixture.hpp"

namespace {
class CSimpleConfigValueTest : public TestSupport::CConfigFixture {};
} // namespace

TEST_F(CSimpleConfigValueTest, ReadsWhileAnotherThreadReloads) {
    // Long strings, so a read of freed storage would not hide in the small-string buffer.
    const std::string a(200, 'a');
    const std::string b(300, 'b');
    writeFile(m_confPath, "finders:math_prefix = " + a + "\n");
    startManager();

    std::atomic<bool> stop = false;
    std::atomic<size_t> reads = 0;
    std::atomic<bool> bad = false;
    std::thread reader([&] {
        static CSimpleConfigValue<Zelklang::STRING> prefix("finders:math_prefix");
        static CSimpleConfigValue<Zelklang::VEC2> size("ui:window_size");
        static CSimpleConfigValue<Zelklang::INT> focus("general:grab_focus");
        while (!stop.load()) {
            const std::string value = prefix.get();
            if (value != a && value != b && value != "=")
                bad = true;
            const auto v = size.get();
            if (!(v == Zelklang::VEC2{400, 260} || v == Zelklang::VEC2{1, 2}))
                bad = true;
            const auto f = focus.get();
            if (f != 0 && f != 1)
                bad = true;
            ++reads;
        }
    });

    for (int i = 0; i < 300; ++i) {
        switch (i % 3) {
            case 0:
                writeFile(m_confPath,
                          "finders:math_prefix = " + b + "\nui:window_size = 1 2\ngeneral:grab_focus = 0\n");
                break;
            case 1: writeFile(m_confPath, "finders:math_prefix = " + a + "\n"); break;
            default: writeFile(m_confPath, "# nothing set\n"); break;
        }
        g_pConfigManager->reload();
    }
    // Make sure the reader ran while reloads happened, not only after.
    while (reads.load() < 100) {
        writeFile(m_confPath, "finders:math_prefix = " + b + "\n");
        g_pConfigManager->reload();
    }
    stop = true;
    reader.join();
    EXPECT_FALSE(bad.load());
}
