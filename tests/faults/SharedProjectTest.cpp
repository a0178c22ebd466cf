// A project folder that several users write, as estimating projects on a
// shared folder are: real converters run as two users (root and nobody)
// under umask 077 on one project. The project's lock holds between them,
// replaced hand-off files keep the permissions and the group that let the
// other user's scheduler read them, a hand-off file the user may not write
// stays, and a lock file that cannot be used stops the run before it
// changes anything.
//
// Starting a converter as another user needs root; where the tests do not
// run as root, the cases that need a second user are skipped and the others
// run as the test's own user.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

struct User {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The unprivileged user a converter runs as beside root's: nobody, when the
// tests run as root.
std::optional<User> OtherUser() {
  if (::geteuid() != 0) {
    return std::nullopt;
  }
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) {
    return std::nullopt;
  }
  return User{entry->pw_name, entry->pw_uid, entry->pw_gid};
}

mode_t PermissionsOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

struct stat StatusOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// A project with an earlier complete hand-off, opened to `user` as a shared
// folder is: every folder writable by all, the database and the summary
// file writable by all, the scheduler and the converter where any user may
// run them. The earlier hand-off files belong to the group of `user`,
// writable by it (0664). Gives the converter to start.
std::string ShareProject(const E2eProject& project, const std::optional<User>& user) {
  if (!user) {
    return SchedconvBinary();
  }
  const fs::path bin = project.root() / "bin";
  fs::create_directories(bin);
  const fs::path binary = bin / "schedconv";
  fs::copy_file(SchedconvBinary(), binary);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project.root())) {
    if (entry.is_directory()) {
      fs::permissions(entry.path(), fs::perms::all);
    } else if (entry.is_regular_file()) {
      fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }
  }
  fs::permissions(project.root(), fs::perms::all);
  for (const char* name : {"REPORTS.sqlite", "Reports.sum"}) {
    fs::permissions(project.dir() / name, fs::perms::all & ~fs::perms::owner_exec &
                                              ~fs::perms::group_exec & ~fs::perms::others_exec);
  }
  for (const char* name : {"PRJ1.sum", "PRJ1.ZUN"}) {
    const fs::path file = project.dir() / name;
    EXPECT_EQ(::chown(file.c_str(), 0, user->gid), 0) << file;
    EXPECT_EQ(::chmod(file.c_str(), 0664), 0) << file;
  }
  return binary.string();
}

// The parent's options that start a converter as `user` (or as the test's
// own user) under umask 077.
std::vector<std::string> AsUser(const std::optional<User>& user) {
  std::vector<std::string> options = {"--umask", "077"};
  if (user) {
    options.insert(options.end(), {"--user", user->name});
  }
  return options;
}

HandedOffFiles ExpectedFor(int mode) {
  const std::string folder = "mode" + std::to_string(mode);
  return {ExpectedFile(folder + "/Reports.sum"), ExpectedFile(folder + "/PRJ1.ZUN")};
}

HandedOffFiles SeenIn(const fs::path& folder) {
  return {ReadFile(folder / "PRJ1.sum"), ReadFile(folder / "PRJ1.ZUN")};
}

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
  const std::string binary = ShareProject(project, user);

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
  const std::string binary = ShareProject(project, user);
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
  const std::string binary = ShareProject(project, user);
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
  const std::string binary = ShareProject(project, user);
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
  const std::string binary = ShareProject(project, user);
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
