/*
 * Takes locks whose files live in the folder named by XDG_RUNTIME_DIR and checks the result codes,
 * the file names, and how a lock ends. The fixture gives every test its own folder, so a lock held
 * on the machine cannot interfere. Conflicts are tried both between two objects in this process
 * and against a forked child that is killed while it holds the lock.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ProcessHarness.hpp"
#include "platform/util/CProcLock.hpp"
#include "support/CScopedEnvironment.hpp"

using namespace Zudorozid::OS;

namespace {

// Points XDG_RUNTIME_DIR at a private folder for one test and restores it afterwards.
class CProcLockTest : public ::testing::Test {
protected:
    // This has to happen before a test creates a lock, since the lock's path starts with this
    // folder.
    void SetUp() override { m_env.set("XDG_RUNTIME_DIR", m_dir.path()); }

    static CProcLock displayLock(const std::string& display) {
        return CProcLock("tessaly", {{"WAYLAND_DISPLAY", display}});
    }

    // Members are destroyed in reverse order, so the environment is restored before the folder it
    // pointed to goes away.
    TestSupport::CTempDir m_dir;
    TestSupport::CScopedEnvironment m_env;
};

// A child process that takes the lock and holds it until it is killed.
pid_t holdInChild(const std::string& display) {
    // The child reports through this pipe once it has tried the lock. Without that message the
    // parent could try the lock first and win it.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        CProcLock lock("tessaly", {{"WAYLAND_DISPLAY", display}});
        const char answer = lock.obtain() ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // The parent has closed its own write end by now, so a child that dies early shows up as end
    // of file and read returns 0 instead of blocking.
    pollfd p = {ready[0], POLLIN, 0};
    char answer = 0;
    if (::poll(&p, 1, 10000) != 1 || ::read(ready[0], &answer, 1) != 1 || answer != 'y') {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(ready[0]);
        return -1;
    }
    ::close(ready[0]);
    return pid;
}

} // namespace

TEST_F(CProcLockTest, ResultCodes) {
    auto lock = displayLock("wayland-0");
    ASSERT_TRUE(lock.obtain());
    EXPECT_TRUE(lock.held());
    // The same object again, and another object for the same name and values.
    EXPECT_EQ(lock.obtain().error, PROC_LOCK_ERROR_HELD_BY_THIS_PROCESS);
    auto same = displayLock("wayland-0");
    const auto r = same.obtain();
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, PROC_LOCK_ERROR_HELD_BY_THIS_PROCESS);
    // Another display is another lock.
    auto other = displayLock("wayland-1");
    EXPECT_TRUE(other.obtain());

    ::setenv("XDG_RUNTIME_DIR", "", 1);
    // An empty variable counts the same as an unset one. A folder that is named but does not exist
    // gives a different code, as the last check shows.
    EXPECT_EQ(displayLock("x").obtain().error, PROC_LOCK_ERROR_NO_RUNTIME_DIR);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(displayLock("x").obtain().error, PROC_LOCK_ERROR_NO_RUNTIME_DIR);
    ::setenv("XDG_RUNTIME_DIR", (m_dir.path() + "/missing").c_str(), 1);
    EXPECT_EQ(displayLock("x").obtain().error, PROC_LOCK_ERROR_UNKNOWN);
}

TEST_F(CProcLockTest, ReleasedWhenDestroyed) {
    {
        auto lock = displayLock("wayland-0");
        ASSERT_TRUE(lock.obtain());
    }
    // The first lock went out of scope without an explicit release, so only its destructor can
    // have freed the name for this one.
    auto again = displayLock("wayland-0");
    EXPECT_TRUE(again.obtain());
}

TEST_F(CProcLockTest, NoPermission) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root is never refused by file permissions";
    ::chmod(m_dir.path().c_str(), 0500);
    // Mode 0500 leaves the folder searchable but not writable, so the lock file cannot be created
    // in it. This is an EXPECT because a failed ASSERT would return before the mode is put back.
    EXPECT_EQ(displayLock("wayland-0").obtain().error, PROC_LOCK_ERROR_NO_PERMISSION);
    ::chmod(m_dir.path().c_str(), 0700);
}

TEST_F(CProcLockTest, FileNameIsAHashOfTheValues) {
    // The path can be asked for without taking the lock, and equal values must give equal paths,
    // or two processes would lock different files for the same display.
    const std::string a = displayLock("wayland-0").lockPath();
    EXPECT_EQ(a, displayLock("wayland-0").lockPath());
    EXPECT_NE(a, displayLock("wayland-1").lockPath());
    EXPECT_NE(a, displayLock("").lockPath());
    EXPECT_TRUE(a.starts_with(m_dir.path() + "/")) << a;
    // A display given as a path stays out of the name, and the name stays one file in the folder.
    const std::string pathDisplay = displayLock("/run/user/0/../../etc/wayland-0").lockPath();
    EXPECT_EQ(pathDisplay.find("wayland"), std::string::npos);
    EXPECT_EQ(std::filesystem::path(pathDisplay).parent_path(), m_dir.path());
    // Keys and values are kept apart.
    EXPECT_NE(CProcLock("n", {{"ab", "c"}}).lockPath(), CProcLock("n", {{"a", "bc"}}).lockPath());
    // The lock's own name takes part as well: the same pair under "n" and "m" gives two files.
    EXPECT_NE(CProcLock("n", {{"k", "v"}}).lockPath(), CProcLock("m", {{"k", "v"}}).lockPath());
}

TEST_F(CProcLockTest, DescriptorIsCloseOnExec) {
    auto lock = displayLock("wayland-0");
    ASSERT_TRUE(lock.obtain());
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // Descriptors can vanish while the folder is being listed, and the error code keeps a
        // failed readlink from throwing.
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) != lock.lockPath())
            continue;
        found = true;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        std::string flags;
        // Reads word by word up to the "flags:" label, so that the next word is its value.
        while (info >> key && key != "flags:") {
        }
        info >> flags;
        // The kernel prints these flags in octal, hence base 8.
        EXPECT_TRUE(std::stoul(flags, nullptr, 8) & O_CLOEXEC) << flags;
    }
    // Without this check the test would pass even if no descriptor matched and the loop had
    // verified nothing.
    EXPECT_TRUE(found);
}

TEST_F(CProcLockTest, HeldByAnotherProcessUntilItIsKilled) {
    const pid_t holder = holdInChild("wayland-0");
    ASSERT_GT(holder, 0);
    // The inode is noted while the child holds the lock, to be compared with the file after the
    // child's death.
    struct stat before {};
    ASSERT_EQ(::stat(displayLock("wayland-0").lockPath().c_str(), &before), 0);

    auto lock = displayLock("wayland-0");
    EXPECT_EQ(lock.obtain().error, PROC_LOCK_ERROR_HELD_BY_OTHER_PROCESS);
    EXPECT_FALSE(lock.held());

    // A holder that dies without cleaning up leaves the file; the next obtain reuses it.
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The object whose earlier attempt was refused can try again; a failure does not use it up.
    EXPECT_TRUE(lock.obtain());
    struct stat after {};
    ASSERT_EQ(::stat(lock.lockPath().c_str(), &after), 0);
    // The same inode means the file was reused and not replaced. With a replaced file, two
    // processes could each lock a different inode under one path.
    EXPECT_EQ(before.st_ino, after.st_ino);
}
