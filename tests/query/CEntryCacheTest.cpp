#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <future>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/CConfigManager.hpp"
#include "query/CEntryCache.hpp"
#include "support/CTempDir.hpp"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EntryCache : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", (m_tmp.path() / "data").c_str(), 1);
        setenv("HOME", (m_tmp.path() / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_tmp.path() / "config").c_str(), 1);
        g_pConfigManager.reset();
    }
    void TearDown() override { g_pConfigManager.reset(); }

    void configure(const std::string& text) {
        writeFile(m_tmp.path() / "config" / "tessaly" / "tessaly.conf", text);
        g_pConfigManager = Zudorozid::Memory::makeShared<CConfigManager>();
        g_pConfigManager->reload();
    }

    fs::path dataDir() const { return m_tmp.path() / "data" / "tessaly"; }

    CTempDir m_tmp;
};

} // namespace

// Every line is one use, the empty line and a last line without a line feed included.
TEST_F(EntryCache, ReadsOneUsePerLine) {
    writeFile(dataDir() / "desktop.cache", "a\nb\na\n\nlast");
    CEntryCache cache("desktop");
    EXPECT_EQ(cache.path(), (dataDir() / "desktop.cache").string());
    EXPECT_EQ(cache.getCount("a"), 2u);
    EXPECT_EQ(cache.getCount("b"), 1u);
    EXPECT_EQ(cache.getCount(""), 1u);
    EXPECT_EQ(cache.getCount("last"), 1u);
    EXPECT_EQ(cache.getCount("never"), 0u);
}

// Something odd in the file's place (a pipe nobody writes to, an endless device) would hold
// start-up for good or fill the memory: only a regular file is read.
TEST_F(EntryCache, OnlyARegularFileIsRead) {
    fs::create_directories(dataDir());
    ASSERT_EQ(::mkfifo((dataDir() / "fifo.cache").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dataDir() / "zero.cache");
    for (const char* name : {"fifo", "zero"}) {
        auto made = std::async(std::launch::async, [name] { return CEntryCache(name).getCount(""); });
        if (made.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            std::fprintf(stdout, "reading %s.cache did not return\n", name);
            std::fflush(nullptr);
            _exit(1);
        }
        EXPECT_EQ(made.get(), 0u) << name;
    }
}

TEST_F(EntryCache, RecordUseCountsAndRewritesTheFile) {
    CEntryCache cache("unicode");
    cache.recordUse("x");
    cache.recordUse("\n"); // a key holding a line feed is written unchanged
    cache.recordUse("x");
    EXPECT_EQ(cache.getCount("x"), 2u);
    EXPECT_EQ(readFile(cache.path()), "x\n\n\nx\n");
    EXPECT_EQ(filesIn(dataDir()),
              (std::vector<std::string>{".unicode.cache.lock", "unicode.cache"})); // no temporary left

    CEntryCache reread("unicode");
    EXPECT_EQ(reread.getCount("x"), 2u);
    EXPECT_EQ(reread.getCount(""), 2u);
}

// The file keeps the last 512 uses; the counts of the run keep everything.
TEST_F(EntryCache, KeepsTheLast512Uses) {
    writeFile(dataDir() / "desktop.cache", "old\n");
    CEntryCache cache("desktop");
    for (int i = 0; i < 600; ++i)
        cache.recordUse(std::to_string(i % 7 == 0 ? 0 : i));
    EXPECT_EQ(cache.getCount("0"), 86u);
    EXPECT_EQ(cache.getCount("old"), 1u);

    std::string expected;
    for (int i = 600 - 512; i < 600; ++i)
        expected += std::to_string(i % 7 == 0 ? 0 : i) + "\n";
    EXPECT_EQ(readFile(cache.path()), expected);
}

TEST_F(EntryCache, DisabledStillReadsButNeverWrites) {
    configure("cache:enabled = false");
    writeFile(dataDir() / "desktop.cache", "a\na\n");
    CEntryCache cache("desktop");
    EXPECT_EQ(cache.getCount("a"), 2u);
    cache.recordUse("b");
    EXPECT_EQ(cache.getCount("b"), 1u);
    EXPECT_EQ(readFile(cache.path()), "a\na\n");
}

TEST_F(EntryCache, Location) {
    setenv("XDG_DATA_HOME", "", 1); // empty counts as unset
    CEntryCache home("desktop");
    EXPECT_EQ(home.path(), (m_tmp.path() / "home" / ".local" / "share" / "tessaly" / "desktop.cache").string());
    EXPECT_TRUE(fs::is_directory(m_tmp.path() / "home" / ".local" / "share" / "tessaly"));

    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    CEntryCache nowhere("desktop");
    EXPECT_EQ(nowhere.path(), "");
    nowhere.recordUse("a"); // memory only
    EXPECT_EQ(nowhere.getCount("a"), 1u);
}

// A file where the directory should be: the cache works in memory only and touches nothing.
TEST_F(EntryCache, DirectoryCannotBeCreated) {
    writeFile(dataDir(), "in the way");
    CEntryCache cache("desktop");
    EXPECT_EQ(cache.path(), "");
    cache.recordUse("a");
    EXPECT_EQ(cache.getCount("a"), 1u);
    EXPECT_EQ(readFile(dataDir()), "in the way");
}

// An unwritable directory keeps the old file and the counts in memory. Permissions do not bind
// root, so there the cache directory is a link to a directory of /proc, which nobody can write.
TEST_F(EntryCache, UnwritableDirectory) {
    const bool root = geteuid() == 0;
    if (root) {
        fs::create_directories(dataDir().parent_path());
        fs::create_symlink("/proc/self/fdinfo", dataDir());
    } else {
        writeFile(dataDir() / "desktop.cache", "a\n");
        fs::permissions(dataDir(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    CEntryCache cache("desktop");
    cache.recordUse("b");
    cache.recordUse("b");
    EXPECT_EQ(cache.getCount("b"), 2u);
    if (!root) {
        EXPECT_EQ(cache.getCount("a"), 1u);
        fs::permissions(dataDir(), fs::perms::owner_all);
        EXPECT_EQ(readFile(dataDir() / "desktop.cache"), "a\n");
    }
}

// A write that fails half-way (here: the file-size limit, like a full disk) must leave the
// previous file whole and no temporary behind.
TEST_F(EntryCache, FailedWriteKeepsTheOldFile) {
    writeFile(dataDir() / "desktop.cache", "a\nb\n");
    CEntryCache cache("desktop");

    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    cache.recordUse(std::string(200, 'k'));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFile(dataDir() / "desktop.cache"), "a\nb\n");
    EXPECT_EQ(filesIn(dataDir()), (std::vector<std::string>{".desktop.cache.lock", "desktop.cache"}));
    EXPECT_EQ(cache.getCount(std::string(200, 'k')), 1u);

    cache.recordUse("c"); // the next save writes the whole history again
    EXPECT_EQ(readFile(dataDir() / "desktop.cache"), "a\nb\n" + std::string(200, 'k') + "\nc\n");
}

// A symbolic link stays a link: the file it points to is replaced.
TEST_F(EntryCache, SymlinkedFileIsWrittenThroughTheLink) {
    const fs::path elsewhere = m_tmp.path() / "elsewhere";
    writeFile(elsewhere / "real.cache", "a\n");
    fs::create_directories(dataDir());
    fs::create_symlink("../../elsewhere/real.cache", dataDir() / "desktop.cache");

    CEntryCache cache("desktop");
    EXPECT_EQ(cache.getCount("a"), 1u);
    cache.recordUse("b");
    EXPECT_TRUE(fs::is_symlink(dataDir() / "desktop.cache"));
    EXPECT_EQ(readFile(elsewhere / "real.cache"), "a\nb\n");
    EXPECT_EQ(filesIn(elsewhere), (std::vector<std::string>{".real.cache.lock", "real.cache"}));
}

// Two instances (two displays) sharing one data folder once overwrote each other's uses: five
// of ten launches were lost.
TEST_F(EntryCache, InstancesSharingTheFileKeepEachOthersUses) {
    CEntryCache first("desktop");
    CEntryCache second("desktop");
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        const std::string key = (i % 2 ? "second-" : "first-") + std::to_string(i);
        (i % 2 ? second : first).recordUse(key);
        expected += key + "\n";
    }
    EXPECT_EQ(readFile(dataDir() / "desktop.cache"), expected);

    // And at the same moment, from two processes.
    const auto launch = [](const char* prefix) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            CEntryCache cache("unicode");
            for (int i = 0; i < 50; ++i)
                cache.recordUse(prefix + std::to_string(i));
            std::fflush(nullptr);
            _exit(0);
        }
        return pid;
    };
    const pid_t a = launch("a"), b = launch("b");
    int status = 0;
    ASSERT_EQ(::waitpid(a, &status, 0), a);
    ASSERT_EQ(::waitpid(b, &status, 0), b);
    std::istringstream lines(readFile(dataDir() / "unicode.cache"));
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);)
        seen.insert(line);
    EXPECT_EQ(seen.size(), 100u);
}

// An 80 MB file gave a 1.86 GB peak and a 3.6 s start: only its end is read, and only what
// the rule keeps, its last 512 lines, counts.
TEST_F(EntryCache, OnlyTheEndOfALargeFileIsRead) {
    fs::create_directories(dataDir());
    {
        std::ofstream out(dataDir() / "desktop.cache", std::ios::binary);
        std::string chunk;
        for (int i = 0; i < 16384; ++i)
            chunk += "old entry\n";
        for (size_t written = 0; written < (80u << 20); written += chunk.size())
            out << chunk;
        for (int i = 0; i < 600; ++i)
            out << "recent " << i % 3 << "\n";
    }
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    CEntryCache cache("desktop");
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(cache.getCount("old entry"), 0u);
    EXPECT_EQ(cache.getCount("recent 0") + cache.getCount("recent 1") + cache.getCount("recent 2"), 512u);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB of peak growth";
}

// A crash between writing the temporary copy and renaming it left a cache-sized file for ever.
TEST_F(EntryCache, StaleTemporaryFilesAreRemovedAtStart) {
    writeFile(dataDir() / "desktop.cache", "a\n");
    const auto stale = dataDir() / ".desktop.cache.Ab12Cd";
    const auto fresh = dataDir() / ".desktop.cache.Xy34Zw"; // another instance's save under way
    const auto other = dataDir() / ".desktop.cache.notours";
    for (const auto& path : {stale, fresh, other})
        writeFile(path, "a\n");
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    fs::last_write_time(stale, longAgo);
    fs::last_write_time(other, longAgo);
    CEntryCache cache("desktop");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(cache.getCount("a"), 1u);
}
