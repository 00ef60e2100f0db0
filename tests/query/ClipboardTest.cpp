#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/Log.hpp"
#include "finders/FinderTestSupport.hpp"
#include "platform/util/CProcess.hpp"
#include "query/Clipboard.hpp"
#include "support/CScopedEnvironment.hpp"

using namespace FinderTest;
using Zudorozid::OS::CProcess;

namespace {

// Reaps until every started child is gone, so its exit has been reported.
void reapAll() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (CProcess::pendingChildren() > 0 && std::chrono::steady_clock::now() < deadline) {
        CProcess::reapChildren();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST(Clipboard, EveryValueReachesTheProgramWholeOnItsStandardInput) {
    // On the command line the first two were read as options (the first replaced the primary
    // selection), and the last was over the kernel's argument limit.
    const std::string values[] = {"-pt text/zqfont", "--x", "-3", "", "a\nb\n", std::string(200 << 10, 'r')};
    CFakeWlCopy wlCopy;
    testing::internal::CaptureStdout();
    for (const auto& value : values) {
        SCOPED_TRACE(value.substr(0, 20));
        copyToClipboard(value);
        EXPECT_EQ(wlCopy.nextCall(), (SCopyCall{{}, value}));
    }
    reapAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Clipboard, AProgramThatIsMissingOrFailsIsAnError) {
    {
        CTempDir empty;
        TestSupport::CScopedEnvironment path("PATH", empty.path().string());
        testing::internal::CaptureStdout();
        copyToClipboard("x");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[ERR] Failed to copy to the clipboard: cannot start wl-copy: No such file or directory\n");
    }
    {
        CFakeWlCopy failing(1);
        testing::internal::CaptureStdout();
        copyToClipboard("x");
        EXPECT_TRUE(failing.nextCall());
        reapAll();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[ERR] Failed to copy to the clipboard: wl-copy exited with status 1\n");
    }
}
