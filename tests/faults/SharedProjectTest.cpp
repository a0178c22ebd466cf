// A project folder that several users write, as estimating projects on a
// shared folder are: real converters run as two users (root and nobody)
// under umask 077 on one project. The project's lock holds between them,
// replaced hand-off files keep the permissions and the group that let the
// other user's scheduler read them, a hand-off file the user may not write
// stays, and a lock file that cannot be used stops the run before it
// changes anything. What one user plants in the folder (a hard link, links,
// a FIFO, a mode) makes the other's run touch nothing outside the project,
// the old file's access list is kept, and a replacement cannot be read
// before it has its final access.
//
// Starting a converter as another user needs root; where the tests do not
// run as root, the cases that need a second user are skipped and the others
// run as the test's own user.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "SharedProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

void ExpectSharedHandOffFiles(const E2eProject& project, const User& user, uid_t owner) {
  for (const char* name : {"PRJ1.sum", "PRJ1.ZUN"}) {
    const struct stat info = StatusOf(project.dir() / name);
    EXPECT_EQ(info.st_mode & 07777, 0664U) << name;
    EXPECT_EQ(info.st_gid, user.gid) << name;
    EXPECT_EQ(info.st_uid, owner) << name;
  }
}

// Root holds the project's lock, made under umask 077; nobody's converter,
// under umask 077 and with SIGALRM blocked, waits for it instead of going
// on unlocked, then does its own run. Each replacement keeps the files'
// permission bits and group, so each user's files stay readable and
// writable for the other.
TEST(SharedProjectTest, TheLockHoldsBetweenUsersAndReplacedFilesKeepTheirPermissions) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a converter as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const fs::path lockFile = project.dir() / "handoff.lck";
  fs::remove(lockFile);
  const std::string binary = ShareProject(project, user).converter;

  const fs::path holderSeen = project.root() / "seen-root";
  std::unique_ptr<StartedProcess> holder;
  {
    const ExclusiveLock database(project.Database());
    holder = StartUnderParent(project, AsUser(std::nullopt), 1,
                              {{kSeenVariable, holderSeen.string()}}, binary);
    ASSERT_TRUE(WaitUntil([&] { return HoldsLock(lockFile, holder->pid()); }));
    StopProcess(holder->pid());
  }  // only the project's lock is held now
  EXPECT_EQ(PermissionsOf(lockFile), 0666U) << "made under umask 077, for every user";

  const fs::path waiterSeen = project.root() / "seen-nobody";
  const fs::path waiterLog = project.root() / "nobody.log";
  std::vector<std::string> options = AsUser(user);
  options.insert(options.end(), {"--sigalrm", "block"});
  std::unique_ptr<StartedProcess> waiter = StartUnderParent(
      project, options, 0,
      {{kSeenVariable, waiterSeen.string()}, {kLogVariable, waiterLog.string()}}, binary);
  ASSERT_TRUE(WaitUntil([&] { return WaitsForLock(waiterLog) || !waiter->Running(); }));
  ASSERT_TRUE(waiter->Running()) << waiter->Wait().err;
  StopProcess(waiter->pid());  // until the holder's scheduler has read its files

  ContinueProcess(holder->pid());
  const ProcessResult held = holder->Wait();
  EXPECT_EQ(held.err, "");
  EXPECT_TRUE(SeenIn(holderSeen) == ExpectedFor(1));
  ExpectSharedHandOffFiles(project, *user, 0);

  ContinueProcess(waiter->pid());
  const ProcessResult waited = waiter->Wait();
  EXPECT_EQ(waited.err, "");
  EXPECT_TRUE(SeenIn(waiterSeen) == ExpectedFor(0));
  EXPECT_TRUE(ReadHandedOffFiles(project) == ExpectedFor(0));
  ExpectSharedHandOffFiles(project, *user, user->uid);
  EXPECT_EQ(LeftoverReplacements(project), std::vector<std::string>{});
}

// A lock file another user made that others may only read (an earlier
// converter's, under umask 022) is opened for reading and serves for the
// lock; it stays as its owner made it.
TEST(SharedProjectTest, ALockFileTheUserMayOnlyReadServesForTheLock) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a converter as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const fs::path lockFile = project.dir() / "handoff.lck";
  const std::string binary = ShareProject(project, user).converter;
  ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
  const fs::path seen = project.root() / "seen";
  const fs::path log = project.root() / "nobody.log";
  const ProcessResult result =
      StartUnderParent(project, AsUser(user), 1,
                       {{kSeenVariable, seen.string()}, {kLogVariable, log.string()}}, binary)
          ->Wait();
  EXPECT_EQ(result.err, "");
  EXPECT_NE(ReadFile(log).find("project lock " + lockFile.string() + ": taken in"),
            std::string::npos)
      << ReadFile(log);
  EXPECT_TRUE(SeenIn(seen) == ExpectedFor(1));
  EXPECT_EQ(PermissionsOf(lockFile), 0644U);
  EXPECT_EQ(StatusOf(lockFile).st_uid, 0U);
}

// A first hand-off under umask 077 keeps the mode files get under it.
TEST(SharedProjectTest, AFirstHandOffMakesItsFilesWithTheUsersUmask) {
  const E2eProject project;
  project.UseDemoProject();
  InstallPerRunScheduler(project);
  const ProcessResult result =
      StartUnderParent(project, {"--umask", "077"}, 0,
                       {{kSeenVariable, (project.root() / "seen").string()}})
          ->Wait();
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(PermissionsOf(project.dir() / "PRJ1.sum"), 0600U);
  EXPECT_EQ(PermissionsOf(project.dir() / "PRJ1.ZUN"), 0600U);
  EXPECT_EQ(PermissionsOf(project.dir() / "handoff.lck"), 0666U);
}

// Hand-off files the user may not write are not replaced: each keeps its
// content with the notice of old, and the run goes on to the scheduler.
TEST(SharedProjectTest, HandOffFilesTheUserMayNotWriteStay) {
  const std::optional<User> user = OtherUser();
  const E2eProject project;
  const HandedOffFiles earlier = UseHandedOffDemoProject(project);
  const std::string binary = ShareProject(project, user).converter;
  for (const char* name : {"PRJ1.sum", "PRJ1.ZUN"}) {
    ASSERT_EQ(::chmod((project.dir() / name).c_str(), 0444), 0);
  }
  const fs::path seen = project.root() / "seen";
  const ProcessResult result =
      StartUnderParent(project, AsUser(user), 1, {{kSeenVariable, seen.string()}}, binary)->Wait();
  const std::string dir = project.dir().string();
  EXPECT_EQ(result.err, "Error: Could not open " + dir +
                            "/PRJ1.ZUN for writting\nError: Could not copy " + dir +
                            "/Reports.sum to " + dir + "/PRJ1.sum\n");
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
  EXPECT_EQ(project.Read("Reports.sum"), ExpectedFile("mode1/Reports.sum"));
  EXPECT_TRUE(fs::exists(seen / "argument")) << "the run goes on to the scheduler";
  EXPECT_EQ(LeftoverReplacements(project), std::vector<std::string>{});
}

// What stands as handoff.lck and cannot be opened or locked: the converter
// says which file and why, and changes nothing, for the other converter
// that may hold it would not keep this one out.
struct UnusableLock {
  const char* name;
  void (*make)(const fs::path& lockFile);
  const char* why;
  bool needsOtherUser;
};

const UnusableLock kUnusableLocks[] = {
    {"Directory", [](const fs::path& f) { fs::create_directory(f); }, "it is a directory", false},
    {"DanglingLink", [](const fs::path& f) { fs::create_symlink(f.parent_path() / "gone", f); },
     "it is a symbolic link", false},
    {"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0666), 0); },
     "it is not a regular file", false},
    {"AnotherUsersPrivateFile",
     [](const fs::path& f) {
       WriteFile(f, "");
       ASSERT_EQ(::chmod(f.c_str(), 0600), 0);
     },
     "Permission denied", true},
};

class UnusableLockTest : public ::testing::TestWithParam<UnusableLock> {};

TEST_P(UnusableLockTest, TheConverterSaysWhyAndChangesNothing) {
  const std::optional<User> user = OtherUser();
  if (GetParam().needsOtherUser && !user) {
    GTEST_SKIP() << "starting a converter as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const ProjectState before = StateOf(project);
  const fs::path lockFile = project.dir() / "handoff.lck";
  fs::remove(lockFile);
  const std::string binary = ShareProject(project, user).converter;
  GetParam().make(lockFile);

  const fs::path seen = project.root() / "seen";
  const ProcessResult result =
      StartUnderParent(project, AsUser(user), 1, {{kSeenVariable, seen.string()}}, binary)->Wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "schedconv: The lock file " + lockFile.string() +
                            " of this project cannot be used: " + GetParam().why +
                            ". This request changed nothing; start it again once the lock "
                            "file can be opened and locked.\n");
  EXPECT_FALSE(fs::exists(seen)) << "the scheduler was started";
  ExpectUnchanged(project, before);
}

INSTANTIATE_TEST_SUITE_P(LockFiles, UnusableLockTest, ::testing::ValuesIn(kUnusableLocks),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// --- What the other user plants -----------------------------------------------
// nobody plants links, hard links, FIFOs and modes in the shared folder; a
// root converter runs on it. Nothing outside the project changes, and
// nothing there is read or written through what nobody planted.

// A folder of root's files outside the project, which nobody's plants lead to.
fs::path OutsideFolder(const E2eProject& project, const User& user) {
  const fs::path outside = project.root() / "outside";
  fs::create_directory(outside);
  fs::permissions(outside, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  for (const char* name : {"summary.txt", "header.txt", "copy.txt", "private.txt"}) {
    const fs::path file = outside / name;
    WriteFile(file, std::string("root's own ") + name + "\n");
    EXPECT_EQ(::chown(file.c_str(), 0, user.gid), 0) << file;
    EXPECT_EQ(::chmod(file.c_str(), 0660), 0) << file;
  }
  return outside;
}

bool IsLink(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Another user's hard link of a file elsewhere (which that user may read and
// write, as fs.protected_hardlinks asks), planted as the project's lock
// file, serves for the lock; its mode stays as its owner gave it, for the
// converter opens to everyone only a lock file of one name that it owns.
TEST(SharedProjectTest, AHardLinkAsTheLockFileServesAndKeepsTheModeOfTheFileItNames) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a program as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const fs::path lockFile = project.dir() / "handoff.lck";
  fs::remove(lockFile);
  const std::string binary = ShareProject(project, user).converter;
  const fs::path outside = OutsideFolder(project, *user);
  RunInProjectAs(project, *user, "ln '" + (outside / "private.txt").string() + "' handoff.lck");
  const auto before = OutsideState(outside);

  const fs::path seen = project.root() / "seen";
  const ProcessResult result =
      StartUnderParent(project, AsUser(std::nullopt), 1, {{kSeenVariable, seen.string()}}, binary)
          ->Wait();
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(SeenIn(seen) == ExpectedFor(1));
  EXPECT_EQ(PermissionsOf(lockFile), 0660U);
  EXPECT_EQ(OutsideState(outside), before);
}

// nobody's symbolic links, in a folder all may write, stand in the places of
// Reports.sum, <base>.ZUN and <base>.sum and lead to root's files elsewhere.
// root's converter does not follow them: it replaces each link with a file
// of its own, hands off the new files, and root's files elsewhere stay as
// they were.
TEST(SharedProjectTest, AnotherUsersLinksAreReplacedAndWhatTheyLeadToStaysAsItWas) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a program as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const std::string binary = ShareProject(project, user).converter;
  const fs::path outside = OutsideFolder(project, *user);
  RunInProjectAs(project, *user,
                 "rm -f Reports.sum PRJ1.ZUN PRJ1.sum && ln -s '" +
                     (outside / "summary.txt").string() + "' Reports.sum && ln -s '" +
                     (outside / "header.txt").string() + "' PRJ1.ZUN && ln -s '" +
                     (outside / "copy.txt").string() + "' PRJ1.sum");
  const auto before = OutsideState(outside);

  const fs::path seen = project.root() / "seen";
  const ProcessResult result =
      StartUnderParent(project, AsUser(std::nullopt), 1, {{kSeenVariable, seen.string()}}, binary)
          ->Wait();
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(OutsideState(outside), before);
  EXPECT_TRUE(SeenIn(seen) == ExpectedFor(1));
  EXPECT_TRUE(ReadHandedOffFiles(project) == ExpectedFor(1));
  EXPECT_EQ(project.Read("Reports.sum"), ExpectedFile("mode1/Reports.sum"));
  for (const char* name : {"Reports.sum", "PRJ1.ZUN", "PRJ1.sum"}) {
    const fs::path file = project.dir() / name;
    EXPECT_FALSE(IsLink(file)) << name;
    EXPECT_EQ(StatusOf(file).st_uid, 0U) << name;
    EXPECT_EQ(PermissionsOf(file), 0600U) << name << ": a first file under umask 077";
  }
  EXPECT_EQ(LeftoverReplacements(project), std::vector<std::string>{});
}

// In a sticky folder of root's (1777), root's links stand where nobody's
// run writes, leading to nobody's own files elsewhere. A sticky folder
// keeps each name to its owner, so the link may not be replaced either:
// the step that meets it says it could not be written, as it says of any
// file it may not write, and nobody's files stay as they were.
struct StickyLinks {
  const char* name;
  std::vector<std::string> links;  // the project's names that are root's links
  std::string notices;             // what nobody's run says, <dir> for the folder
  bool schedulerStarts;
};

const StickyLinks kStickyLinks[] = {
    {"HeaderAndCopy",
     {"PRJ1.ZUN", "PRJ1.sum"},
     "Error: Could not open <dir>/PRJ1.ZUN for writting\n"
     "Error: Could not copy <dir>/Reports.sum to <dir>/PRJ1.sum\n",
     true},
    {"SummaryFile",
     {"Reports.sum"},
     "Error: Could not open <dir>/Reports.sum for writting\n",
     false},
};

void PrintTo(const StickyLinks& links, std::ostream* out) { *out << links.name; }

class StickyFolderLinkTest : public ::testing::TestWithParam<StickyLinks> {};

TEST_P(StickyFolderLinkTest, TheLinkStaysTheStepSaysSoAndWhatItLeadsToStaysAsItWas) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a program as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const std::string binary = ShareProject(project, user).converter;
  ASSERT_EQ(::chmod(project.dir().c_str(), 01777), 0);
  const fs::path outside = project.root() / "outside-nobody";
  fs::create_directory(outside);
  ASSERT_EQ(::chown(outside.c_str(), user->uid, user->gid), 0);
  std::size_t k = 0;
  for (const std::string& name : GetParam().links) {
    const fs::path target = outside / ("file" + std::to_string(++k));
    WriteFile(target, "nobody's own " + target.filename().string() + "\n");
    ASSERT_EQ(::chown(target.c_str(), user->uid, user->gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    fs::remove(project.dir() / name);
    fs::create_symlink(target, project.dir() / name);  // root's link
  }
  const auto before = OutsideState(outside);
  const HandedOffFiles earlier = ReadHandedOffFiles(project);

  const fs::path seen = project.root() / "seen";
  const ProcessResult result =
      StartUnderParent(project, AsUser(user), 1, {{kSeenVariable, seen.string()}}, binary)->Wait();
  EXPECT_EQ(result.err, ReplaceAll(GetParam().notices, "<dir>", project.dir().string()));
  EXPECT_EQ(OutsideState(outside), before);
  for (const std::string& name : GetParam().links) {
    EXPECT_TRUE(IsLink(project.dir() / name)) << name;
  }
  EXPECT_EQ(fs::exists(seen / "argument"), GetParam().schedulerStarts);
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
  EXPECT_EQ(LeftoverReplacements(project), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Links, StickyFolderLinkTest, ::testing::ValuesIn(kStickyLinks),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A FIFO nobody made in the place of Reports.sum, with no reader and with
// one that holds it open: the converter neither waits for it nor writes to
// it; the summary step says it could not open the file, and nothing of the
// hand-off changes.
TEST(SharedProjectTest, AFifoAsTheSummaryFileIsNeitherWaitedForNorWritten) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a program as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const std::string binary = ShareProject(project, user).converter;
  RunInProjectAs(project, *user, "rm -f Reports.sum && mkfifo -m 0666 Reports.sum");
  const HandedOffFiles earlier = ReadHandedOffFiles(project);
  const fs::path summary = project.dir() / "Reports.sum";
  for (const bool withReader : {false, true}) {
    SCOPED_TRACE(withReader ? "a reader holds it open" : "no reader");
    const fs::path signals = project.root() / (withReader ? "reader" : "none");
    fs::create_directory(signals);
    fs::permissions(signals, fs::perms::all);
    std::unique_ptr<StartedProcess> reader;
    if (withReader) {
      // Opened for reading and writing, which does not wait; it reads nothing.
      reader = std::make_unique<StartedProcess>(
          SCHEDCONV_TEST_PARENT,
          std::vector<std::string>{"--user", user->name, FindProgram("sh"), "-c",
                                   "exec 3<> '" + summary.string() + "'; touch '" +
                                       (signals / "ready").string() + "'; while [ ! -e '" +
                                       (signals / "release").string() +
                                       "' ]; do sleep 0.02; done"});
      ASSERT_TRUE(WaitUntil([&] { return fs::exists(signals / "ready"); }));
    }
    const fs::path seen = signals / "seen";
    const std::unique_ptr<StartedProcess> converter = StartUnderParent(
        project, AsUser(std::nullopt), 1, {{kSeenVariable, seen.string()}}, binary);
    // A converter that waited for a writer on the FIFO would not end: the
    // wait is bounded only so that such a fault fails rather than hangs.
    const bool ended = WaitUntil([&] { return !converter->Running(); });
    if (!ended) {
      ADD_FAILURE() << "the converter waits on the FIFO";
      ::kill(converter->pid(), SIGKILL);
    }
    const ProcessResult result = converter->Wait();
    if (reader) {
      WriteFile(signals / "release", "");
      (void)reader->Wait();
    }
    EXPECT_EQ(result.err, "Error: Could not open " + summary.string() + " for writting\n");
    EXPECT_TRUE(fs::is_fifo(summary));
    EXPECT_FALSE(fs::exists(seen)) << "the scheduler was started";
    EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
  }
}

// A mode nobody chose for files of nobody's own in the places of the
// hand-off files (07777): root's replacements take from it no execute,
// setuid, setgid or sticky bit and no write for others, and keep its group.
TEST(SharedProjectTest, AModeTheOtherUserChoseGivesNoExecuteSetIdStickyOrWriteForOthers) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a program as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const std::string binary = ShareProject(project, user).converter;
  RunInProjectAs(project, *user,
                 "rm -f PRJ1.ZUN PRJ1.sum && echo nobody > PRJ1.ZUN && echo nobody > PRJ1.sum && "
                 "chmod 7777 PRJ1.ZUN PRJ1.sum");
  const fs::path seen = project.root() / "seen";
  const ProcessResult result =
      StartUnderParent(project, AsUser(std::nullopt), 1, {{kSeenVariable, seen.string()}}, binary)
          ->Wait();
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ReadHandedOffFiles(project) == ExpectedFor(1));
  for (const char* name : {"PRJ1.ZUN", "PRJ1.sum"}) {
    const struct stat info = StatusOf(project.dir() / name);
    EXPECT_EQ(info.st_mode & 07777, 0664U) << name;
    EXPECT_EQ(info.st_uid, 0U) << name;
    EXPECT_EQ(info.st_gid, user->gid) << name;
  }
}

// An old 0600 <base>.sum whose access list lets nobody read it: the new file
// keeps the list, so nobody still reads it and the group gains nothing.
TEST(SharedProjectTest, TheOldFilesAccessListIsKept) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a program as another user needs root";
  }
  if (FindProgram("setfacl").empty() || FindProgram("getfacl").empty()) {
    GTEST_SKIP() << "setfacl and getfacl (Debian's acl package) are needed";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const std::string binary = ShareProject(project, user).converter;
  const fs::path copy = project.dir() / "PRJ1.sum";
  ASSERT_EQ(::chown(copy.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(copy.c_str(), 0600), 0);
  if (RunProcess(FindProgram("setfacl"), {"-m", "u:nobody:r", copy.string()}).exitCode != 0) {
    GTEST_SKIP() << "the file system of " << copy << " keeps no access lists";
  }
  const std::string list = AccessList(copy);
  ASSERT_EQ(list, "user::rw-\nuser:nobody:r--\ngroup::---\nmask::r--\nother::---\n\n");

  const fs::path seen = project.root() / "seen";
  const ProcessResult result =
      StartUnderParent(project, AsUser(std::nullopt), 1, {{kSeenVariable, seen.string()}}, binary)
          ->Wait();
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(copy), ExpectedFile("mode1/Reports.sum"));
  EXPECT_EQ(AccessList(copy), list);
  EXPECT_EQ(StatusOf(copy).st_gid, 0U);
  const ProcessResult read = RunAs(project, AsUser(user), FindProgram("cat"), {copy.string()});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, ExpectedFile("mode1/Reports.sum"));
}

// The one child of a process (strace's tracee once it traces), 0 while it
// has none.
int OnlyChildOf(int pid) {
  std::istringstream children(
      ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  int child = 0;
  children >> child;
  return child;
}

// Whether strace's log says its tracee has stopped on a SIGSTOP: once the
// signal is delivered, not at one of the tracer's own stops at each call.
bool StoppedBySignal(const fs::path& trace) {
  return fs::exists(trace) &&
         ReadFile(trace).find("--- stopped by SIGSTOP ---") != std::string::npos;
}

// The converter is stopped (strace delivers SIGSTOP after a call on the new
// <base>.sum) once it has written the new file, and once it has flushed it
// to disk, the last call on it before the rename over the old one, an 0640
// file of root's whose group is nobody's. While it is written it is root's
// alone: nobody may not read it. Before the rename it has its final access:
// nobody, of the group, reads the whole new content.
TEST(SharedProjectTest, AReplacementCannotBeReadBeforeItHasItsFinalAccess) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a program as another user needs root";
  }
  if (FindProgram("strace").empty()) {
    GTEST_SKIP() << "strace is not installed (Debian's strace package brings it)";
  }
  struct Point {
    const char* call;
    mode_t mode;
    bool readable;
  };
  for (const Point& point : {Point{"write", 0600, false}, Point{"fsync", 0640, true}}) {
    SCOPED_TRACE(point.call);
    const E2eProject project;
    (void)UseHandedOffDemoProject(project);
    const std::string binary = ShareProject(project, user).converter;
    const fs::path copy = project.dir() / "PRJ1.sum";
    ASSERT_EQ(::chmod(copy.c_str(), 0640), 0);
    const fs::path newCopy = project.dir() / "~PRJ1.sum";
    const std::string call = point.call;
    std::map<std::string, std::string> environment = project.Environment();
    environment[kSeenVariable] = (project.root() / "seen").string();
    for (const auto& [name, value] : TracedEnvironment()) {
      environment[name] = value;
    }
    const fs::path trace = project.root() / "trace";
    StartedProcess tracer(
        FindProgram("strace"),
        {"-o", trace.string(), "-P", newCopy.string(), "-e", "trace=" + call, "-e",
         "inject=" + call + ":signal=STOP:when=1", "--", SCHEDCONV_TEST_PARENT, "--umask", "077",
         binary, project.ModeArgument(1)},
        environment);
    ASSERT_TRUE(WaitUntil([&] { return StoppedBySignal(trace) || !tracer.Running(); }));
    ASSERT_TRUE(tracer.Running()) << tracer.Wait().err;
    // Asked only now: as it starts, strace forks short-lived children of its
    // own to learn what the kernel's tracing offers, and one of those taken
    // for the converter would leave the converter stopped.
    const int converter = OnlyChildOf(tracer.pid());
    ASSERT_NE(converter, 0);
    const struct stat info = StatusOf(newCopy);
    EXPECT_EQ(info.st_mode & 07777, point.mode);
    EXPECT_EQ(info.st_uid, 0U);
    const ProcessResult read = RunAs(project, AsUser(user), FindProgram("cat"), {newCopy.string()});
    EXPECT_EQ(read.exitCode == 0, point.readable) << read.err;
    if (point.readable) {
      EXPECT_EQ(read.out, ExpectedFile("mode1/Reports.sum"));
    }
    ASSERT_EQ(::kill(converter, SIGCONT), 0);
    const ProcessResult traced = tracer.Wait();
    EXPECT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_EQ(ReadFile(copy), ExpectedFile("mode1/Reports.sum"));
    EXPECT_EQ(PermissionsOf(copy), 0640U);
    EXPECT_EQ(StatusOf(copy).st_gid, user->gid);
  }
}

// A project folder the user may not write, with a database the user may:
// SQLite cannot make its journal beside the database, so the first statement
// fails with SQLite's "attempt to write a readonly database", which names the
// file; the log says that the folder is what may not be written.
TEST(SharedProjectTest, ForAFolderTheUserMayNotWriteTheLogNamesTheFolder) {
  const std::optional<User> user = OtherUser();
  if (!user) {
    GTEST_SKIP() << "starting a converter as another user needs root";
  }
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  fs::remove(project.dir() / "handoff.lck");
  const std::string binary = ShareProject(project, user).converter;
  ASSERT_EQ(::chmod(project.dir().c_str(), 0755), 0);  // root's folder, not to be written by others
  const ProjectState before = StateOf(project);
  const fs::path log = project.root() / "nobody.log";
  const ProcessResult result =
      StartUnderParent(project, AsUser(user), 0, {{kLogVariable, log.string()}}, binary)->Wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.err.find("Description = attempt to write a readonly database"),
            std::string::npos)
      << result.err;
  EXPECT_NE(ReadFile(log).find("database: the statement failed because its folder " +
                               project.dir().string() +
                               " may not be written: SQLite makes its journal there, beside the "
                               "database, before it changes anything, though the file itself may "
                               "be written\n"),
            std::string::npos)
      << ReadFile(log);
  ExpectUnchanged(project, before);
}

}  // namespace
}  // namespace schedconv::test
