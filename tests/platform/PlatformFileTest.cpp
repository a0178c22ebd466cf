// The POSIX side of the platform's files on the real system: reading only
// regular files, replacing a file in one step, the copy, the project lock
// and where the registry file is looked for.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/Platform.h"
#include "platform/RegistryFile.h"
#include "support/TestSupport.h"

namespace schedconv::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Sets the process's umask for the scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

mode_t PermissionsOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// --- Reading ---------------------------------------------------------------------

// Neither a FIFO (which would wait for a writer) nor a device (which may
// never end) is read; both fail at once as a file that may not be read,
// whichever links are followed (the test's own link to /dev/zero is
// followed either way).
TEST(ReadFileHead, OnlyARegularFileIsRead) {
  const test::TempDir folder;
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zeros = folder.path() / "zeros";
  fs::create_symlink("/dev/zero", zeros);
  const fs::path file = folder.path() / "sch0000.tmp";
  test::WriteFile(file, "PRJ1\t1");
  for (const Links links : {Links::Any, Links::OwnOnly}) {
    for (const fs::path& path : {fifo, zeros, fs::path("/dev/zero"), folder.path()}) {
      const FileHead head = ReadFileHead(path.string(), 16, links);
      EXPECT_EQ(head.cause, kFileCauseAccessDenied) << path;
      EXPECT_EQ(head.content, "") << path;
      EXPECT_EQ(OpenRegularFile(path.string(), links), nullptr) << path;
    }
    EXPECT_EQ(ReadFileHead(file.string(), 4, links).content, "PRJ1");
    const InputStream stream = OpenRegularFile(file.string(), links);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fgetc(stream.get()), 'P');
    EXPECT_EQ(ReadFileHead((folder.path() / "absent").string(), 4, links).cause,
              kFileCauseNotFound);
  }
}

// --- Replacing a file in one step -------------------------------------------------

TEST(FileReplacementTest, TheNewFileTakesTheOldOnesPlace) {
  const test::TempDir folder;
  const fs::path path = folder.path() / "PRJ1.sum";
  test::WriteFile(path, "earlier, and longer than the new one\r\n");
  FileReplacement file(path.string());
  ASSERT_TRUE(file.Create());
  EXPECT_EQ(file.NewPath(), (folder.path() / "~PRJ1.sum").string());
  file.Write("new ");
  file.Write("file\r\n");
  // Until it is committed the old file is what a reader finds.
  EXPECT_EQ(test::ReadFile(path), "earlier, and longer than the new one\r\n");
  EXPECT_EQ(file.Commit(), FileReplacement::Result::Replaced);
  EXPECT_EQ(test::ReadFile(path), "new file\r\n");
  EXPECT_FALSE(fs::exists(folder.path() / "~PRJ1.sum"));
}

TEST(FileReplacementTest, AnAbandonedReplacementLeavesTheOldFileAndNothingElse) {
  const test::TempDir folder;
  const fs::path path = folder.path() / "PRJ1.ZUN";
  test::WriteFile(path, "earlier");
  {
    FileReplacement file(path.string());
    ASSERT_TRUE(file.Create());
    file.Write("half of a");
  }
  EXPECT_EQ(test::ReadFile(path), "earlier");
  EXPECT_FALSE(fs::exists(folder.path() / "~PRJ1.ZUN"));
}

TEST(FileReplacementTest, AFailedWriteIsNotWrittenAndKeepsTheOldFile) {
  const test::TempDir folder;
  const fs::path path = folder.path() / "PRJ1.sum";
  test::WriteFile(path, "earlier");
  FileReplacement file(path.string());
  ASSERT_TRUE(file.Create());
  {
    const test::FileSizeLimit limit(8);
    file.Write("more than eight bytes");
  }
  EXPECT_EQ(file.Commit(), FileReplacement::Result::NotWritten);
  EXPECT_EQ(test::ReadFile(path), "earlier");
  EXPECT_FALSE(fs::exists(file.NewPath()));
}

// A replaced file keeps the old one's permission bits and its group (here
// one the test may give: root may give any; another user one of its own
// groups), whatever the umask; a first file gets the umask's mode.
TEST(FileReplacementTest, TheNewFileKeepsTheOldOnesPermissionsAndGroup) {
  const test::TempDir folder;
  const ScopedUmask mask(077);
  const fs::path first = folder.path() / "PRJ1.ZUN";
  {
    FileReplacement file(first.string());
    ASSERT_TRUE(file.Create());
    file.Write("first");
    ASSERT_EQ(file.Commit(), FileReplacement::Result::Replaced);
  }
  EXPECT_EQ(PermissionsOf(first), 0600U);

  gid_t group = ::getegid();
  if (::geteuid() == 0) {
    group = 4242;
  } else {
    std::array<gid_t, 64> groups{};
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i) {
      if (groups[static_cast<std::size_t>(i)] != ::getegid()) {
        group = groups[static_cast<std::size_t>(i)];
      }
    }
  }
  const fs::path path = folder.path() / "PRJ1.sum";
  test::WriteFile(path, "earlier");
  ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  FileReplacement file(path.string());
  ASSERT_TRUE(file.Create());
  file.Write("new");
  ASSERT_EQ(file.Commit(), FileReplacement::Result::Replaced);
  EXPECT_EQ(test::ReadFile(path), "new");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664U);
  EXPECT_EQ(info.st_gid, group);
}

// A file this user may not write is not replaced (root may write any file,
// as opening it for writing always allowed).
TEST(FileReplacementTest, AFileTheUserMayNotWriteIsNotReplaced) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root may write every file; the hand-off tests run this as another user";
  }
  const test::TempDir folder;
  const fs::path path = folder.path() / "PRJ1.ZUN";
  test::WriteFile(path, "earlier");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  FileReplacement file(path.string());
  EXPECT_FALSE(file.Create());
  EXPECT_EQ(file.Commit(), FileReplacement::Result::NotCreated);
  EXPECT_EQ(test::ReadFile(path), "earlier");
  EXPECT_FALSE(fs::exists(folder.path() / "~PRJ1.ZUN"));
}

TEST(FileReplacementTest, ANewFileIsNotCreatedInAMissingFolder) {
  const test::TempDir folder;
  FileReplacement file((folder.path() / "missing" / "PRJ1.sum").string());
  EXPECT_FALSE(file.Create());
  EXPECT_EQ(file.Commit(), FileReplacement::Result::NotCreated);
}

TEST(CopyFileReplacing, ReplacesTheCopyWholeAndLeavesItWhenTheSourceIsMissing) {
  const test::TempDir folder;
  const fs::path from = folder.path() / "Reports.sum";
  const fs::path to = folder.path() / "PRJ1.sum";
  // Larger than the copy's piece, so that it takes several writes.
  std::string records;
  for (int i = 0; records.size() < 700000; ++i) {
    records += std::to_string(i) + std::string(180, ' ') + "\r\n";
  }
  test::WriteFile(from, records);
  test::WriteFile(to, "older\r\n");
  EXPECT_TRUE(CopyFileReplacing(from.string(), to.string()));
  EXPECT_EQ(test::ReadFile(to), records);
  EXPECT_FALSE(CopyFileReplacing((folder.path() / "absent.sum").string(), to.string()));
  EXPECT_EQ(test::ReadFile(to), records);
  EXPECT_FALSE(fs::exists(folder.path() / "~PRJ1.sum"));
}

// Whatever mode the old file had, the new one takes only read and write for
// its owner and group and read for others: no execute, setuid, setgid or
// sticky bit, no write for others.
TEST(FileReplacementTest, TheOldModeGivesNoExecuteSetIdStickyOrWriteForOthers) {
  const test::TempDir folder;
  const fs::path path = folder.path() / "PRJ1.ZUN";
  const struct {
    mode_t old;
    mode_t now;
  } modes[] = {{07777, 0664}, {0666, 0664}, {0755, 0644}, {0640, 0640}, {02600, 0600}};
  for (const auto& mode : modes) {
    test::WriteFile(path, "earlier");
    ASSERT_EQ(::chmod(path.c_str(), mode.old), 0);
    FileReplacement file(path.string());
    ASSERT_TRUE(file.Create()) << std::oct << mode.old;
    file.Write("new");
    ASSERT_EQ(file.Commit(), FileReplacement::Result::Replaced);
    EXPECT_EQ(PermissionsOf(path), mode.now) << std::oct << mode.old;
  }
}

// The new file is private to its maker until it is committed, whatever the
// old file's mode or the umask.
TEST(FileReplacementTest, TheNewFileIsPrivateWhileItIsWritten) {
  const test::TempDir folder;
  const ScopedUmask mask(0);
  const fs::path path = folder.path() / "PRJ1.sum";
  test::WriteFile(path, "earlier");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  FileReplacement file(path.string());
  ASSERT_TRUE(file.Create());
  file.Write("new");
  EXPECT_EQ(PermissionsOf(file.NewPath()), 0600U);
  ASSERT_EQ(file.Commit(), FileReplacement::Result::Replaced);
  EXPECT_EQ(PermissionsOf(path), 0664U);
}

// A first file in a folder with a default access list gets what a file
// created there gets (the list stands in for the umask), though it is made
// private while it is written.
TEST(FileReplacementTest, AFirstFileGetsTheFoldersDefaultAccessList) {
  const std::string setfacl = test::FindProgram("setfacl");
  const std::string getfacl = test::FindProgram("getfacl");
  if (setfacl.empty() || getfacl.empty()) {
    GTEST_SKIP() << "setfacl and getfacl (Debian's acl package) are needed";
  }
  const test::TempDir folder;
  if (test::RunProcess(setfacl,
                       {"-d", "-m", "u::rw,g::r,o::-,u:" + std::to_string(::geteuid() + 1) + ":rw",
                        folder.str()})
          .exitCode != 0) {
    GTEST_SKIP() << "the file system of " << folder.str() << " keeps no access lists";
  }
  const ScopedUmask mask(077);
  const fs::path made = folder.path() / "made";
  test::WriteFile(made, "");  // as any program creates a file there (0666)
  const fs::path path = folder.path() / "PRJ1.ZUN";
  FileReplacement file(path.string());
  ASSERT_TRUE(file.Create());
  file.Write("first");
  ASSERT_EQ(file.Commit(), FileReplacement::Result::Replaced);
  const auto list = [&](const fs::path& p) {
    return test::RunProcess(getfacl, {"--omit-header", "--absolute-names", p.string()}).out;
  };
  EXPECT_EQ(list(path), list(made));
  EXPECT_EQ(PermissionsOf(path), PermissionsOf(made));
}

// A link of the test's own user is followed: the file it leads to is
// replaced, the link stays. Another user's link (root may give the test's
// link to nobody) is replaced itself, and what it leads to stays.
TEST(FileReplacementTest, AnOwnLinkIsFollowedAndAnotherUsersLinkIsReplacedItself) {
  const test::TempDir folder;
  const fs::path elsewhere = folder.path() / "elsewhere";
  fs::create_directory(elsewhere);
  const fs::path target = elsewhere / "PRJ1.sum";
  test::WriteFile(target, "earlier");
  const fs::path link = folder.path() / "PRJ1.sum";
  fs::create_symlink(target, link);
  {
    FileReplacement file(link.string());
    ASSERT_TRUE(file.Create());
    file.Write("new");
    ASSERT_EQ(file.Commit(), FileReplacement::Result::Replaced);
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadFile(target), "new");
  if (::geteuid() != 0) {
    return;  // only root may give the link to another user
  }
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  FileReplacement file(link.string());
  ASSERT_TRUE(file.Create());
  file.Write("newer");
  ASSERT_EQ(file.Commit(), FileReplacement::Result::Replaced);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadFile(link), "newer");
  EXPECT_EQ(test::ReadFile(target), "new");
}

// --- Writing a project file in place -------------------------------------------

// A new file, and an existing one emptied; a hard link gets a file of its
// own, so that its other name keeps what it held; what is no regular file
// (a FIFO without a reader, a directory) is not opened, and nothing waits.
TEST(OpenFileInPlaceTest, WritesOnlyARegularFileOfOneName) {
  const test::TempDir folder;
  const fs::path path = folder.path() / "Reports.sum";
  const auto write = [&](const std::string& text) {
    const OutputStream stream = OpenFileInPlace(path.string());
    if (!stream) {
      return false;
    }
    return std::fwrite(text.data(), 1, text.size(), stream.get()) == text.size();
  };
  ASSERT_TRUE(write("first, and longer"));
  ASSERT_TRUE(write("second"));
  EXPECT_EQ(test::ReadFile(path), "second");

  const fs::path other = folder.path() / "elsewhere.txt";
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  ASSERT_TRUE(write("third"));
  EXPECT_EQ(test::ReadFile(path), "third");
  EXPECT_EQ(test::ReadFile(other), "second");
  EXPECT_EQ(fs::hard_link_count(path), 1U);

  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(OpenFileInPlace(path.string()), nullptr);
  EXPECT_TRUE(fs::is_fifo(path));
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_EQ(OpenFileInPlace(path.string()), nullptr);
}

// The questions the project check asks agree with what the operations do.
TEST(ProblemTest, EachOperationsQuestionAgreesWithTheOperation) {
  const test::TempDir folder;
  const fs::path file = folder.path() / "PRJ1.ZUN";
  const fs::path missing = folder.path() / "missing";
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::WriteFile(file, "earlier");
  EXPECT_EQ(ReplaceProblem(file.string()), std::nullopt);
  EXPECT_EQ(WriteInPlaceProblem(file.string()), std::nullopt);
  EXPECT_EQ(ReplaceProblem((folder.path() / "new").string()), std::nullopt);
  EXPECT_EQ(ReplaceProblem(fifo.string()), fifo.string() + ": it is a FIFO");
  EXPECT_EQ(WriteInPlaceProblem(fifo.string()), fifo.string() + ": it is a FIFO");
  EXPECT_EQ(WriteInPlaceProblem(folder.str()), folder.str() + ": it is a directory");
  EXPECT_NE(ReplaceProblem((missing / "PRJ1.sum").string()), std::nullopt);
  EXPECT_FALSE(FileReplacement((missing / "PRJ1.sum").string()).Create());
  EXPECT_EQ(OpenFileInPlace((missing / "Reports.sum").string()), nullptr);
  EXPECT_NE(WriteInPlaceProblem((missing / "Reports.sum").string()), std::nullopt);
}

// --- The project lock -------------------------------------------------------------

// util-linux's flock(1) holding a lock file, the way another program would:
// it takes the lock, starts a shell that marks that it holds it, and keeps
// it until the shell ends (when `release` appears or the folder is removed)
// or flock itself is killed.
class OtherLockHolder {
 public:
  OtherLockHolder(const fs::path& lockFile, const fs::path& folder)
      : held_(folder / "held"),
        release_(folder / "release"),
        // The shell also ends when the test's folder is gone: a shell whose
        // flock was killed is nobody's child to wait for.
        process_(test::FindProgram("flock"),
                 {"-o", lockFile.string(), "sh", "-c",
                  "touch '" + held_.string() + "'; while [ ! -e '" + release_.string() +
                      "' ] && [ -d '" + folder.string() + "' ]; do sleep 0.02; done"}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(held_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_TRUE(fs::exists(held_)) << "flock did not take the lock";
  }
  OtherLockHolder(const OtherLockHolder&) = delete;
  OtherLockHolder& operator=(const OtherLockHolder&) = delete;
  ~OtherLockHolder() { Release(); }

  void Release() {
    test::WriteFile(release_, "");
    (void)process_.Wait();
  }
  // flock ends at once, as a crashed program would; its shell goes on.
  void Kill() const { ::kill(process_.pid(), SIGKILL); }

 private:
  fs::path held_;
  fs::path release_;
  test::StartedProcess process_;
};

TEST(ExclusiveFileLockTest, IsTakenAndReleasedAndCreatesItsFile) {
  const test::TempDir folder;
  const fs::path path = folder.path() / "handoff.lck";
  ExclusiveFileLock lock;
  EXPECT_EQ(lock.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::Acquired);
  EXPECT_TRUE(lock.Held());
  EXPECT_TRUE(fs::is_regular_file(path));
  ExclusiveFileLock second;
  EXPECT_EQ(second.Acquire(path.string(), milliseconds(50)), ExclusiveFileLock::Result::TimedOut);
  EXPECT_FALSE(second.Held());
  lock.Release();
  EXPECT_FALSE(lock.Held());
  EXPECT_EQ(second.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::Acquired);
}

TEST(ExclusiveFileLockTest, WaitsForAnotherProgramAndStopsNobodyReadingOrWriting) {
  if (test::FindProgram("flock").empty()) {
    GTEST_SKIP() << "flock(1) is not installed (Debian's util-linux brings it)";
  }
  const test::TempDir folder;
  const fs::path path = folder.path() / "handoff.lck";
  const fs::path settings = folder.path() / "sch0000.tmp";
  test::WriteFile(settings, "PRJ1\t1\r\n");
  OtherLockHolder other(path, folder.path());
  ExclusiveFileLock lock;
  EXPECT_EQ(lock.Acquire(path.string(), milliseconds(100)), ExclusiveFileLock::Result::TimedOut);
  // The lock keeps out only those who take it.
  test::WriteFile(settings, "PRJ2\t1\r\n");
  EXPECT_EQ(test::ReadFile(settings), "PRJ2\t1\r\n");
  EXPECT_EQ(test::ReadFile(path), "");
  // Released while the lock is waited for: the wait ends with the lock.
  std::thread release([&other] { other.Release(); });
  EXPECT_EQ(lock.Acquire(path.string(), milliseconds(30000)), ExclusiveFileLock::Result::Acquired);
  release.join();
}

TEST(ExclusiveFileLockTest, ALockOfAProgramThatWasKilledStandsInNobodysWay) {
  if (test::FindProgram("flock").empty()) {
    GTEST_SKIP() << "flock(1) is not installed (Debian's util-linux brings it)";
  }
  const test::TempDir folder;
  const fs::path path = folder.path() / "handoff.lck";
  OtherLockHolder other(path, folder.path());
  other.Kill();
  ExclusiveFileLock lock;
  EXPECT_EQ(lock.Acquire(path.string(), milliseconds(30000)), ExclusiveFileLock::Result::Acquired);
}

TEST(ExclusiveFileLockTest, NoLockWhereTheLockFileCannotBeOpened) {
  const test::TempDir folder;
  ExclusiveFileLock lock;
  EXPECT_EQ(lock.Acquire((folder.path() / "missing" / "handoff.lck").string(), milliseconds(0)),
            ExclusiveFileLock::Result::Unavailable);
  EXPECT_FALSE(lock.Held());
}

// What stands at the lock file's name but is no lock file the lock can be
// taken on is named, unlike a folder where none can be made.
TEST(ExclusiveFileLockTest, ALockFileThatIsThereButCannotBeUsedSaysWhy) {
  const test::TempDir folder;
  const fs::path fifo = folder.path() / "fifo.lck";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path directory = folder.path() / "directory.lck";
  fs::create_directory(directory);
  const fs::path link = folder.path() / "link.lck";
  fs::create_symlink(folder.path() / "gone", link);
  const struct {
    fs::path path;
    const char* why;
  } cases[] = {{fifo, "it is not a regular file"},
               {directory, "it is a directory"},
               {link, "it is a symbolic link"}};
  for (const auto& c : cases) {
    ExclusiveFileLock lock;
    EXPECT_EQ(lock.Acquire(c.path.string(), milliseconds(0)), ExclusiveFileLock::Result::Unusable)
        << c.path;
    EXPECT_EQ(lock.Problem(), c.why) << c.path;
    EXPECT_FALSE(lock.Held());
  }
}

// Every user who may write the folder can open the lock file, whatever the
// umask of its maker. (That a lock file another user may only read still
// takes the lock is shown by the shared-project tests, as another user.)
TEST(ExclusiveFileLockTest, TheLockFileIsMadeForEveryUserAndServesReadOnly) {
  const test::TempDir folder;
  const fs::path path = folder.path() / "handoff.lck";
  {
    const ScopedUmask mask(077);
    ExclusiveFileLock lock;
    ASSERT_EQ(lock.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::Acquired);
  }
  EXPECT_EQ(PermissionsOf(path), 0666U);
  // One an earlier converter made under umask 077 is opened to everyone
  // again when its owner takes the lock.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  {
    ExclusiveFileLock lock;
    ASSERT_EQ(lock.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::Acquired);
  }
  EXPECT_EQ(PermissionsOf(path), 0666U);
  ExclusiveFileLock lock;
  EXPECT_EQ(lock.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::Acquired);
  ExclusiveFileLock second;
  EXPECT_EQ(second.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::TimedOut);
}

// An older lock file is opened to everyone only when it is a regular file of
// one name: one with another name elsewhere (a hard link) keeps its mode,
// and serves for the lock all the same.
TEST(ExclusiveFileLockTest, AHardLinkedLockFileKeepsItsMode) {
  const test::TempDir folder;
  const fs::path elsewhere = folder.path() / "private.txt";
  test::WriteFile(elsewhere, "private");
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
  const fs::path path = folder.path() / "handoff.lck";
  ASSERT_EQ(::link(elsewhere.c_str(), path.c_str()), 0);
  ExclusiveFileLock lock;
  EXPECT_EQ(lock.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::Acquired);
  EXPECT_EQ(PermissionsOf(elsewhere), 0600U);
  EXPECT_EQ(test::ReadFile(elsewhere), "private");
}

// Examine answers as Acquire would, without making, changing or keeping
// anything: a missing file it would make, one held by another, one that
// cannot be used.
TEST(ExclusiveFileLockTest, ExamineAnswersAsAcquireWouldAndKeepsNothing) {
  const test::TempDir folder;
  const fs::path path = folder.path() / "handoff.lck";
  ExclusiveFileLock examined;
  EXPECT_EQ(examined.Examine(path.string()), ExclusiveFileLock::Result::Acquired);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(examined.Examine((folder.path() / "missing" / "handoff.lck").string()),
            ExclusiveFileLock::Result::Unavailable);
  {
    ExclusiveFileLock holder;
    ASSERT_EQ(holder.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::Acquired);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(examined.Examine(path.string()), ExclusiveFileLock::Result::TimedOut);
    EXPECT_FALSE(examined.Held());
  }
  EXPECT_EQ(examined.Examine(path.string()), ExclusiveFileLock::Result::Acquired);
  EXPECT_EQ(PermissionsOf(path), 0600U) << "Examine changes no mode";
  ExclusiveFileLock lock;
  EXPECT_EQ(lock.Acquire(path.string(), milliseconds(0)), ExclusiveFileLock::Result::Acquired);
  fs::remove(path);
  fs::create_symlink(folder.path() / "gone", path);
  EXPECT_EQ(examined.Examine(path.string()), ExclusiveFileLock::Result::Unusable);
  EXPECT_EQ(examined.Problem(), "it is a symbolic link");
}

// --- Where the registry file is ----------------------------------------------------

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* previous = std::getenv(name); previous != nullptr) {
      previous_ = previous;
    }
    Set(value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { Set(previous_); }

 private:
  void Set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(RegistryFilePathTest, AnEmptyVariableCountsAsUnset) {
  const ScopedVariable home("HOME", "/home/estimator");
  {
    const ScopedVariable registry("SCHEDCONV_REGISTRY", "/etc/est/registry.reg");
    const ScopedVariable config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(RegistryFilePath(), "/etc/est/registry.reg");
  }
  {
    const ScopedVariable registry("SCHEDCONV_REGISTRY", "");
    const ScopedVariable config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(RegistryFilePath(), "/cfg/schedconv/registry.reg");
  }
  {
    const ScopedVariable registry("SCHEDCONV_REGISTRY", "");
    const ScopedVariable config("XDG_CONFIG_HOME", "");
    EXPECT_EQ(RegistryFilePath(), "/home/estimator/.config/schedconv/registry.reg");
  }
  {
    const ScopedVariable registry("SCHEDCONV_REGISTRY", std::nullopt);
    const ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(RegistryFilePath(), "/home/estimator/.config/schedconv/registry.reg");
  }
}

}  // namespace
}  // namespace schedconv::platform
