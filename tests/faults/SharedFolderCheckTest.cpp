// schedconv-inspect check against the real run on a shared project folder:
// for each thing another user (or the file system) may have left there, the
// check and then the converter, both started as the same user, on the same
// project. The notices the run shows are the ones the check quotes, in the
// run's order (all of them when the run reaches the scheduler, the first
// ones when it stops at the last it shows), and nothing outside the project
// changes. Cases with a file system of their own (a 64 KiB tmpfs, the
// immutable flag) skip with a message where the machine does not allow it.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SharedProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The texts of the notices a run wrote to standard error: a file notice
// ("Error: <text>"), a notice of the run's own ("schedconv: <text>"), and of
// an error report its description.
std::vector<std::string> RunNotices(const std::string& err) {
  std::vector<std::string> notices;
  for (const std::string& line : Lines(err)) {
    for (const std::string_view start : {"Error: ", "schedconv: ", "Description = "}) {
      if (line.starts_with(start)) {
        notices.push_back(line.substr(start.size()));
      }
    }
  }
  return notices;
}

// The notices the check's error and warning lines say the converter shows:
// the quoted text after "shows", "fails with" or "ends with".
std::vector<std::string> CheckNotices(const std::string& out) {
  std::vector<std::string> notices;
  for (const std::string& line : Lines(out)) {
    if (!line.starts_with("error") && !line.starts_with("warning")) {
      continue;
    }
    for (const std::string_view phrase : {"shows \"", "fails with \"", "ends with \""}) {
      for (std::size_t at = line.find(phrase); at != std::string::npos;
           at = line.find(phrase, at + 1)) {
        const std::size_t start = at + phrase.size();
        notices.push_back(line.substr(start, line.find('"', start) - start));
      }
    }
  }
  return notices;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += "\n  " + line;
  }
  return text;
}

// What a case has to work with, and what it leaves to be undone: the
// immutable flags it set are cleared, its file system unmounted.
struct Context {
  Context(const E2eProject& forProject, const User& otherUser, fs::path outsideFolder)
      : project(forProject), other(otherUser), outside(std::move(outsideFolder)) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() {
    for (const fs::path& path : immutable) {
      (void)SetImmutable(path, false);
    }
  }

  [[nodiscard]] fs::path In(const std::string& name) const { return project.dir() / name; }

  const E2eProject& project;
  const User& other;  // nobody
  fs::path outside;   // files of the running user elsewhere, which nothing may change
  std::vector<fs::path> immutable;
  std::unique_ptr<SmallFileSystem> small;
};

using Setup = std::function<std::optional<std::string>(Context&)>;

struct CheckCase {
  const char* name;
  bool asNobody;                     // the check and the run are nobody's (else root's)
  bool earlierHandOff;               // the demo project after a complete hand-off, shared to nobody
  Setup setup;                       // a reason to skip, or nothing
  std::vector<std::string> notices;  // what the run shows; <dir> is the project folder
  bool checkWarnsOnly;               // only writing could tell: the check warns, and exits 0
};

void PrintTo(const CheckCase& testCase, std::ostream* out) { *out << testCase.name; }

std::optional<std::string> MakeImmutable(Context& context, const fs::path& path) {
  if (!SetImmutable(path, true)) {
    return "the immutable flag cannot be set on " + path.string() +
           " (it needs root and a file system that has it, such as ext4)";
  }
  context.immutable.push_back(path);
  return std::nullopt;
}

// A write-ahead log database whose -wal and -shm files stay, as another
// user's converter or tool leaves them while it has the database open.
void LeaveWriteAheadLog(const E2eProject& project) {
  project.ModifyDatabase("PRAGMA journal_mode=WAL;");
  const std::string database = project.Database().string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "SELECT COUNT(*) FROM G", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const char* part : {"-wal", "-shm"}) {
    fs::copy_file(database + part, database + part + ".kept");
  }
  sqlite3_close(db);  // the last connection removes them
  for (const char* part : {"-wal", "-shm"}) {
    fs::rename(database + part + ".kept", database + part);
  }
}

const std::string kReadOnlyNotices[] = {"Could not open <dir>/PRJ1.ZUN for writting",
                                        "Could not copy <dir>/Reports.sum to <dir>/PRJ1.sum"};

std::string LockNotice(const std::string& why) {
  return "The lock file <dir>/handoff.lck of this project cannot be used: " + why +
         ". This request changed nothing; start it again once the lock file can be opened and "
         "locked.";
}

const CheckCase kCases[] = {
    {"ReadOnlyHandOffFiles",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       for (const char* name : {"PRJ1.ZUN", "PRJ1.sum"}) {
         fs::permissions(c.In(name),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }
       return std::nullopt;
     },
     {kReadOnlyNotices[0], kReadOnlyNotices[1]},
     false},
    {"ImmutableHandOffFiles",
     false,
     true,
     [](Context& c) -> std::optional<std::string> {
       for (const char* name : {"PRJ1.ZUN", "PRJ1.sum"}) {
         if (auto skip = MakeImmutable(c, c.In(name))) {
           return skip;
         }
       }
       return std::nullopt;
     },
     {kReadOnlyNotices[0], kReadOnlyNotices[1]},
     false},
    {"AnotherUsersFilesInARootStickyFolder",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       fs::permissions(c.project.dir(), fs::perms::all | fs::perms::sticky_bit);
       for (const char* name : {"PRJ1.ZUN", "PRJ1.sum"}) {
         fs::permissions(c.In(name), fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::group_write |
                                         fs::perms::others_read | fs::perms::others_write);
       }
       return std::nullopt;
     },
     {kReadOnlyNotices[0], kReadOnlyNotices[1]},
     false},
    {"LockFileADanglingLink",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       fs::remove(c.In("handoff.lck"));
       fs::create_symlink(c.In("gone"), c.In("handoff.lck"));
       return std::nullopt;
     },
     {LockNotice("it is a symbolic link")},
     false},
    {"LockFileADirectory",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       fs::remove(c.In("handoff.lck"));
       fs::create_directory(c.In("handoff.lck"));
       return std::nullopt;
     },
     {LockNotice("it is a directory")},
     false},
    {"LockFileAFifo",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       fs::remove(c.In("handoff.lck"));
       EXPECT_EQ(::mkfifo(c.In("handoff.lck").c_str(), 0666), 0);
       return std::nullopt;
     },
     {LockNotice("it is not a regular file")},
     false},
    {"WriteOnlySummaryFile",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       EXPECT_EQ(::chown(c.In("Reports.sum").c_str(), c.other.uid, c.other.gid), 0);
       fs::permissions(c.In("Reports.sum"), fs::perms::owner_write);
       return std::nullopt;
     },
     {kReadOnlyNotices[1]},
     false},
    {"WriteAheadLogOfAnotherUser",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       LeaveWriteAheadLog(c.project);
       for (const char* name : {"REPORTS.sqlite-wal", "REPORTS.sqlite-shm"}) {
         fs::permissions(c.In(name), fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read | fs::perms::others_read);
       }
       return std::nullopt;
     },
     {"attempt to write a readonly database"},
     false},
    {"FullFileSystem",
     false,
     false,
     [](Context& c) -> std::optional<std::string> {
       // The project is made, put aside, and put back on a 64 KiB tmpfs.
       UseLargeSummaryProject(c.project);
       const fs::path aside = c.project.root() / "aside";
       fs::rename(c.project.dir(), aside);
       fs::create_directory(c.project.dir());
       c.small = std::make_unique<SmallFileSystem>(c.project.dir(), "64k");
       if (!c.small->Problem().empty()) {
         return "no small file system can be made here (" + c.small->Problem() +
                "); it needs root or CAP_SYS_ADMIN";
       }
       CopyProjectFiles(aside, c.project.dir());
       return std::nullopt;
     },
     {"database or disk is full"},
     true},
    {"DamagedPageInTableC",
     false,
     true,
     [](Context& c) -> std::optional<std::string> {
       DamageTablePage(c.project, "C");
       return std::nullopt;
     },
     {"database disk image is malformed"},
     false},
    // The files are nobody's to write, root's folder is not: SQLite makes no
    // journal there and calls the database read-only.
    {"FolderTheUserMayNotWrite",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       fs::permissions(c.project.dir(), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
       return std::nullopt;
     },
     {"attempt to write a readonly database"},
     false},
    {"ImmutableFolderWithItsFiles",
     false,
     true,
     [](Context& c) { return MakeImmutable(c, c.project.dir()); },
     {"unable to open database file"},
     false},
    {"ImmutableFolderWithAWriteAheadLog",
     false,
     true,
     [](Context& c) {
       LeaveWriteAheadLog(c.project);
       return MakeImmutable(c, c.project.dir());
     },
     {kReadOnlyNotices[0], kReadOnlyNotices[1]},
     false},
    {"AnotherUsersLinkAsTheSummaryFileInAStickyFolder",
     true,
     true,
     [](Context& c) -> std::optional<std::string> {
       fs::permissions(c.project.dir(), fs::perms::all | fs::perms::sticky_bit);
       fs::remove(c.In("Reports.sum"));
       fs::create_symlink(c.outside / "file", c.In("Reports.sum"));  // root's
       return std::nullopt;
     },
     {"Could not open <dir>/Reports.sum for writting"},
     false},
    {"AnotherUsersLinkAsTheDatabase",
     false,
     true,
     [](Context& c) -> std::optional<std::string> {
       // root's other estimate elsewhere, which nobody's link leads to.
       fs::copy_file(c.project.Database(), c.outside / "estimate.sqlite");
       EXPECT_EQ(::chmod((c.outside / "estimate.sqlite").c_str(), 0600), 0);
       RunInProjectAs(c.project, c.other,
                      "rm -f REPORTS.sqlite && ln -s '" + (c.outside / "estimate.sqlite").string() +
                          "' REPORTS.sqlite");
       return std::nullopt;
     },
     {"Failed to open database connection"},
     false},
};

class SharedFolderCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SharedFolderCheckTest, CheckQuotesWhatTheRunShowsAndNothingOutsideChanges) {
  const CheckCase& testCase = GetParam();
  const std::optional<User> other = OtherUser();
  if (!other) {
    GTEST_SKIP() << "the cases start programs as root and as nobody, which needs root";
  }
  const E2eProject project;
  SharedPrograms programs{SchedconvBinary(), SCHEDCONV_INSPECT_BINARY};
  if (testCase.earlierHandOff) {
    (void)UseHandedOffDemoProject(project);
    programs = ShareProject(project, other);
  }
  const std::optional<User> runner = testCase.asNobody ? other : std::nullopt;
  // The running user's own files elsewhere.
  Context context(project, *other, project.root() / "outside");
  fs::create_directory(context.outside);
  WriteFile(context.outside / "file", "the running user's own file\n");
  if (runner) {
    for (const fs::path& path : {context.outside, context.outside / "file"}) {
      ASSERT_EQ(::chown(path.c_str(), runner->uid, runner->gid), 0);
    }
  }
  if (const std::optional<std::string> skip = testCase.setup(context)) {
    GTEST_SKIP() << *skip;
  }
  if (!testCase.earlierHandOff) {
    InstallPerRunScheduler(project);
  }
  const auto before = OutsideState(context.outside);
  const std::string dir = project.dir().string();

  const ProcessResult check = RunAs(project, AsUser(runner), programs.inspect, {"check", dir});
  const fs::path seen = project.root() / "seen";
  const ProcessResult run = RunAs(project, AsUser(runner), programs.converter,
                                  {project.ModeArgument(0)}, {{kSeenVariable, seen.string()}});

  std::vector<std::string> expected;
  for (const std::string& notice : testCase.notices) {
    expected.push_back(ReplaceAll(notice, "<dir>", dir));
  }
  const std::vector<std::string> shown = RunNotices(run.err);
  EXPECT_EQ(shown, expected) << run.err;
  const std::vector<std::string> quoted = CheckNotices(check.out);
  if (fs::exists(seen / "argument")) {
    EXPECT_EQ(quoted, shown) << "the run went through to the scheduler:" << Joined(quoted) << "\n"
                             << check.out;
  } else {
    ASSERT_FALSE(shown.empty()) << "the run stopped without a notice";
    ASSERT_GE(quoted.size(), shown.size()) << check.out;
    EXPECT_EQ(std::vector<std::string>(quoted.begin(),
                                       quoted.begin() + static_cast<std::ptrdiff_t>(shown.size())),
              shown)
        << "the run stopped at its last notice:" << Joined(quoted) << "\n"
        << check.out;
  }
  EXPECT_EQ(check.exitCode, testCase.checkWarnsOnly ? 0 : 1) << check.out << check.err;
  EXPECT_EQ(OutsideState(context.outside), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedFolderCheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace schedconv::test
