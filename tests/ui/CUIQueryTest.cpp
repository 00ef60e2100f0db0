#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "core/Localisation.hpp"
#include "query/CQueryProcessor.hpp"
#include "ui/CUI.hpp"
#include "ui/UITestSupport.hpp"

using Zudorozid::Memory::makeShared;

namespace {

// A finder that holds every query until the test lets it go, so a key can be pressed while
// the results are still being computed.
class CGatedFinder : public IFinder {
public:
    explicit CGatedFinder(std::vector<std::string>* journal) : m_journal(journal) {}

    std::vector<SFinderResult> getResultsForQuery(const std::string& query) override {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_cv.notify_all();
        m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
        return makeResults(2, m_journal, "for[" + query + "]");
    }
    bool waitEntered(int n) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_entered >= n; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::vector<std::string>* m_journal;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_entered = 0;
    bool m_open = false;
};

} // namespace

// Enter pressed while the worker still computes the results of the opened window runs the first
// of those results once the publish step has shown them.
TEST(CUIQueryTest, EnterWhileTheWorkerRunsActivatesThePublishedFirstResult) {
    registerTranslations();
    CTempConfig config;
    CHeadlessOverride headless(false); // nothing is drawn: leave the font machinery alone
    std::vector<std::string> journal;
    CGatedFinder finder(&journal);

    auto ui = makeShared<CUI>(false, programParts());
    ASSERT_TRUE(ui->ready());
    ui->prepare();
    g_pQueryProcessor->setResultsTarget(ui);
    g_pQueryProcessor->setOverrideFinder(&finder);
    ui->setWindowOpen(true);
    ASSERT_TRUE(finder.waitEntered(1));

    headless.backend->pressKey(XKB_KEY_Return);
    headless.backend->runUntilIdle();
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(ui->activateWhenReady());

    finder.release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (journal.empty() && std::chrono::steady_clock::now() < deadline)
        headless.backend->loop().iterate(100);
    EXPECT_EQ(journal, std::vector<std::string>{"run for[]0"});
    EXPECT_FALSE(ui->windowOpen());

    g_pQueryProcessor->setOverrideFinder(nullptr);
    g_pQueryProcessor->setResultsTarget({});
}
