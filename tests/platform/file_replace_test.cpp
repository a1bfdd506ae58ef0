// Crash-safe file replacement.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_replace.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace fs = std::filesystem;

namespace {

TEST(FileReplacement, CommitReplacesAbandonKeeps) {
    vela::test::TempDir dir;
    std::string target = (dir / "target.bin").string();
    vela::test::WriteFileText(target, "old content");

    // Two replacements of one target may be under way at once, each with a temporary file of its
    // own beside the target.
    FileReplacement a, b;
    ASSERT_TRUE(a.Begin(target.c_str()));
    ASSERT_TRUE(b.Begin(target.c_str()));
    EXPECT_NE(a.TemporaryPath(), b.TemporaryPath()) << "every temporary gets a name of its own";
    EXPECT_EQ(fs::path(a.TemporaryPath()).parent_path(), dir.path()) << "beside the target";
    // The target and the two temporaries of a and b.
    EXPECT_EQ(vela::test::FolderNames(dir.path()).size(), 3u);

    std::fputs("new content", a.File());
    std::fputs("abandoned", b.File());
    // Abandoning b drops its temporary, and the target keeps its old content until a commits.
    b.Abandon();
    EXPECT_EQ(vela::test::ReadFileText(target), "old content") << "nothing changes before Commit";
    ASSERT_TRUE(a.Commit());
    EXPECT_EQ(vela::test::ReadFileText(target), "new content");
    // After the commit only the target is left, so a's temporary has taken its place and b's is
    // gone.
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"target.bin"});

    {
        FileReplacement dropped;  // going away uncommitted removes the temporary
        ASSERT_TRUE(dropped.Begin(target.c_str()));
        std::fputs("lost", dropped.File());
    }
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"target.bin"});
    EXPECT_EQ(vela::test::ReadFileText(target), "new content");
}

TEST(FileReplacement, FailuresLeaveNothingBehind) {
    vela::test::TempDir dir;
    FileReplacement missingFolder;
    // Begin fails when the target's folder does not exist, and a Commit after a failed Begin
    // returns false.
    EXPECT_FALSE(missingFolder.Begin((dir / "no such folder" / "x").string().c_str()));
    EXPECT_FALSE(missingFolder.Commit());

    // A target that is a folder cannot be replaced by a file: refused at once
    // (POSIX) or when put in place (Windows).
    fs::create_directory(dir / "folder");
    FileReplacement onFolder;
    // Begin succeeds on some platforms and fails on others, so Commit is checked only when Begin
    // succeeded. In either case the folder stays and no temporary is left.
    if (onFolder.Begin((dir / "folder").string().c_str())) {
        std::fputs("x", onFolder.File());
        EXPECT_FALSE(onFolder.Commit());
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"folder"});
}

// What an interrupt handler does: the temporary files of replacements under
// way go, even while open; their targets stay as they were, and a replacement
// committed before, or one begun after, is not touched.
TEST(FileReplacement, InterruptRemovesOnlyTheTemporariesUnderWay) {
    vela::test::TempDir dir;
    const std::string kept = (dir / "kept.bin").string();
    const std::string target = (dir / "target.bin").string();
    vela::test::WriteFileText(target, "old content");
    FileReplacement committed;
    ASSERT_TRUE(committed.Begin(kept.c_str()));
    std::fputs("kept", committed.File());
    ASSERT_TRUE(committed.Commit());

    FileReplacement a, b;
    ASSERT_TRUE(a.Begin(target.c_str()));
    ASSERT_TRUE(b.Begin(target.c_str()));
    std::fputs("new content", a.File());
    // The flush puts a's content on disk, so the cleanup below removes a temporary that holds
    // written data.
    ASSERT_EQ(std::fflush(a.File()), 0);
    // This removes the temporaries of a and b while both are still open.
    RemoveRegisteredTemporaryFiles();
    // a's temporary is gone, so its commit fails and the target keeps its old content.
    EXPECT_FALSE(a.Commit());
    b.Abandon();
    EXPECT_EQ(vela::test::ReadFileText(target), "old content");
    // The cleanup left the earlier committed file kept.bin alone.
    EXPECT_EQ(vela::test::FolderNames(dir.path()), (std::vector<std::string>{"kept.bin", "target.bin"}));

    FileReplacement after;
    // A replacement begun after the cleanup gets a temporary of its own and commits normally.
    ASSERT_TRUE(after.Begin(target.c_str()));
    std::fputs("newer content", after.File());
    ASSERT_TRUE(after.Commit());
    EXPECT_EQ(vela::test::ReadFileText(target), "newer content");
    EXPECT_EQ(vela::test::ReadFileText(kept), "kept");
}

#ifndef _WIN32
// A terminating signal removes the temporary file and still ends the process
// by that signal.
TEST(FileReplacement, SignalRemovesTheTemporaryAndEndsTheProcess) {
    vela::test::TempDir dir;
    const std::string target = (dir / "target.bin").string();
    vela::test::WriteFileText(target, "old content");
    // The replacement runs in a forked child so that raising SIGTERM ends only the child. Exit
    // code 2 would mean Begin failed, and exit code 3 would mean the signal did not end the
    // process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RemoveTemporaryFilesOnSignals();
        FileReplacement replacement;
        if (!replacement.Begin(target.c_str()))
            _exit(2);
        std::fputs("new content", replacement.File());
        raise(SIGTERM);
        _exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died by the signal and not by _exit. The exit status is printed to help
    // tell the cases apart.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Only the target is left, with its old content, so the signal handler removed the temporary.
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"target.bin"});
    EXPECT_EQ(vela::test::ReadFileText(target), "old content");
}
#endif

#ifndef _WIN32
// A link is kept and the file it points to replaced (a dangling link creates
// it); a pipe is never replaced by a regular file.
TEST(FileReplacement, FollowsLinksAndRefusesSpecialFiles) {
    vela::test::TempDir dir;
    fs::create_directory(dir / "real");
    vela::test::WriteFileText((dir / "real" / "setup.exe").string(), "old");
    // The link targets are relative to dir. link.exe names the existing real/setup.exe, and
    // dangling.exe names real/later.exe, which does not exist yet.
    fs::create_symlink("real/setup.exe", dir / "link.exe");
    fs::create_symlink("real/later.exe", dir / "dangling.exe");
    for (const char* name : {"link.exe", "dangling.exe"}) {
        FileReplacement r;
        ASSERT_TRUE(r.Begin((dir / name).string().c_str())) << name;
        std::fputs("new", r.File());
        ASSERT_TRUE(r.Commit()) << name;
        // Each name is still a link after the commit, and the new content went to the file it
        // names, which creates later.exe.
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(vela::test::ReadFileText((dir / "real" / "setup.exe").string()), "new");
    EXPECT_EQ(vela::test::ReadFileText((dir / "real" / "later.exe").string()), "new");

    ASSERT_EQ(mkfifo((dir / "pipe").string().c_str(), 0600), 0);
    FileReplacement onPipe;
    // Begin refuses the pipe, and the pipe is still there afterwards.
    EXPECT_FALSE(onPipe.Begin((dir / "pipe").string().c_str()));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

// A new file takes 0666 less the umask, not mkstemp's 0600.
TEST(FileReplacement, NewFilesFollowTheUmask) {
    vela::test::TempDir dir;
    std::string target = (dir / "new.exe").string();
    // The umask is changed only around Begin and restored before any assertion, so a failure
    // cannot leave it changed. With a umask of 022, 0666 becomes 0644.
    mode_t old = umask(022);
    FileReplacement r;
    bool begun = r.Begin(target.c_str());
    umask(old);
    ASSERT_TRUE(begun);
    ASSERT_TRUE(r.Commit());
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileReplacement, KeepsThePermissionBits) {
    vela::test::TempDir dir;
    std::string target = (dir / "setup.exe").string();
    vela::test::WriteFileText(target, "x");
    ASSERT_EQ(chmod(target.c_str(), 0750), 0);
    FileReplacement r;
    ASSERT_TRUE(r.Begin(target.c_str()));
    ASSERT_TRUE(r.Commit());
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so these must match the
    // target's mode as well.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}
#endif

}  // namespace
