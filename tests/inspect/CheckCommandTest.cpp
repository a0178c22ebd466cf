// check of schedconv-inspect, the real binary, on the demo project as the
// host leaves it and on projects with one thing wrong each.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <functional>

#include "E2eProject.h"
#include "InspectRun.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its content.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Links are followed here, while a FIFO or socket is passed over: opening a FIFO to read it
    // could wait for ever. Two snapshots differ when a file was added, removed or changed in
    // content; a new empty folder or a changed permission does not show.
    if (entry.is_regular_file()) {
      files[entry.path().string()] = ReadFile(entry.path());
    }
  }
  return files;
}

// Runs the real binary in the project's own environment, so that it finds the same registry and
// installation as the converter would.
ProcessResult Check(const E2eProject& project) {
  return RunInspect({"check", project.dir().string()}, project.Environment());
}

TEST(CheckCommandTest, DemoProjectIsAllOkAndLeftAsItWas) {
  const E2eProject project;
  project.UseDemoProject();
  // The snapshot starts at root(), which lies above the project folder, so a file written beside
  // that folder would be noticed too.
  const auto before = Snapshot(project.root());
  const ProcessResult result = Check(project);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = Lines(result.out);
  // The loop below would pass on an output without lines, so a minimum is asserted first, and
  // fatally.
  ASSERT_GE(lines.size(), 14U) << result.out;
  for (const std::string& line : lines) {
    // rfind with position 0 is a test for the beginning of the line. The status word is padded to
    // eight columns: "ok" takes six blanks, "error" three and "warning" one.
    EXPECT_EQ(line.rfind("ok      ", 0), 0U) << line;
  }
  for (const char* subject :
       {"project:", "settings:", "registry: SourceDir = ", "areas:", "database:", "connection:",
        "table G:", "table J:", "table QSum:", "table C:", "table SUMSPN:",
        "items: 30 in G, 27 of them", "scheduler:"}) {
    // The padded status is part of the text looked for, so a subject that is reported as a warning
    // or an error does not count as found.
    EXPECT_NE(result.out.find("ok      " + std::string(subject)), std::string::npos) << subject;
  }
  EXPECT_NE(result.out.find("base name PRJ1, detail level Detail (general summary off), week "
                            "starts MONDAY, 5 workdays, calendar record \"C  121526   1  51\" for "
                            "mode 0, \"C   31527   1  51\" for mode 1"),
            std::string::npos)
      << result.out;
  // Area codes are shown at their full width of three characters, blanks included, hence '  1' and
  // not '1'.
  EXPECT_NE(result.out.find("2 codes selected: '  1', '  3'"), std::string::npos);
  EXPECT_EQ(Snapshot(project.root()), before);
  // An empty record means that no scheduler was started: check only tells what a run would do.
  EXPECT_EQ(project.SchedulerRecord(), "");
}

// One way to spoil the demo project. In the table below an expected error goes with exit code 1
// and an expected warning with 0, because warnings alone do not make check fail.
struct BrokenCase {
  const char* name;
  std::function<void(const E2eProject&)> breakIt;
  int exitCode;
  std::string finding;  // the start of a line of the output ({db}: the project's database)
};

class BrokenProjectTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenProjectTest, FindsTheOneThingWrong) {
  const E2eProject project;
  project.UseDemoProject();
  GetParam().breakIt(project);
  // Taken after breakIt, so that the later comparison concerns what check does and not the damage
  // done on purpose.
  const auto before = Snapshot(project.root());
  const ProcessResult result = Check(project);
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.out << result.err;
  // The table is built before a project exists, so the path of its database can only be put in
  // here.
  const std::string finding = ReplaceAll(GetParam().finding, "{db}", project.Database().string());
  bool found = false;
  std::size_t notOk = 0;
  for (const std::string& line : Lines(result.out)) {
    found = found || line.rfind(finding, 0) == 0;
    // One fault may lead to several findings, so the lines that are not ok are counted without an
    // upper limit; the expected one has to be among them.
    notOk += line.rfind("ok      ", 0) == 0 ? 0U : 1U;
  }
  EXPECT_TRUE(found) << result.out;
  EXPECT_GE(notOk, 1U);
  EXPECT_EQ(Snapshot(project.root()), before);
  EXPECT_EQ(project.SchedulerRecord(), "");
}

void Remove(const E2eProject& project, const std::string& name) {
  // fs::remove returns false without an error when there is nothing of that name. A misspelt name
  // therefore shows up only later, as a missing finding.
  fs::remove(project.dir() / name);
}

// The name of each case becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Projects, BrokenProjectTest,
    ::testing::Values(
        BrokenCase{"MissingSettingsFile", [](const auto& p) { Remove(p, "sch0000.tmp"); }, 1,
                   "error   settings: "},
        BrokenCase{"TwoCharacterBaseName",
                   [](const auto& p) { p.WriteSettings(ReplaceAll(kDemoSettings, "PRJ1", "AB")); },
                   1, "error   settings: "},
        BrokenCase{
            "LongBaseNameIsCut",
            [](const auto& p) { p.WriteSettings(ReplaceAll(kDemoSettings, "PRJ1", "PRJ1XY")); }, 0,
            "warning settings: "},
        BrokenCase{
            "UnknownWeekday",
            [](const auto& p) { p.WriteSettings(ReplaceAll(kDemoSettings, "MONDAY", "FUNDAY")); },
            0, "warning settings: "},
        BrokenCase{"MonthInSmallLetters",
                   [](const auto& p) { p.WriteSettings(ReplaceAll(kDemoSettings, "MAR", "Mar")); },
                   0, "warning settings: "},
        BrokenCase{"NoSourceDir", [](const auto& p) { p.WriteRegistry(std::nullopt); }, 1,
                   "error   registry: SourceDir"},
        BrokenCase{"NoScheduler", [](const auto& p) { fs::remove(p.InstallDir() / "span"); }, 1,
                   "error   scheduler: "},
        BrokenCase{"SchedulerNotExecutable",
                   [](const auto& p) {
                     // fs::permissions replaces the whole mode by default, so the execute bits go
                     // while the program stays where it is. This is a different fault from the
                     // missing program in the case above.
                     fs::permissions(p.InstallDir() / "span",
                                     fs::perms::owner_read | fs::perms::owner_write);
                   },
                   1, "error   scheduler: "},
        BrokenCase{"NoAreaFile", [](const auto& p) { Remove(p, "sch0001.tmp"); }, 0,
                   "warning areas: "},
        BrokenCase{"AreaOfNoItem", [](const auto& p) { p.WriteAreas("  1\r\n  7\r\n"); }, 0,
                   "warning areas: the code '  7' is the area of no item"},
        BrokenCase{"MissingTable", [](const auto& p) { p.ModifyDatabase("DROP TABLE J"); }, 1,
                   "error   table J: missing"},
        BrokenCase{"MissingColumn",
                   [](const auto& p) { p.ModifyDatabase("ALTER TABLE G DROP COLUMN hrspda"); }, 1,
                   "error   table G: has no column hrspda"},
        BrokenCase{"TextInANumberColumn",
                   [](const auto& p) {
                     // SQLite cannot change the type of an existing column. The old column is
                     // moved aside and a new mcost added, which holds NULL in each row, so the
                     // warning has to come from the declared type and not from a value.
                     p.ModifyDatabase(
                         "ALTER TABLE QSum RENAME COLUMN mcost TO mcost_before;"
                         "ALTER TABLE QSum ADD COLUMN mcost TEXT");
                   },
                   0, "warning table QSum: column mcost is declared TEXT"},
        BrokenCase{"BrokenSummaryTable",
                   [](const auto& p) { p.ModifyDatabase("CREATE TABLE SUMSPN (acttyp INTEGER)"); },
                   1, "error   table SUMSPN: "},
        // A database that does not open: check says why in words.
        BrokenCase{"DatabaseOfRandomBytes",
                   [](const auto& p) {
                     // Two pages of 4096 bytes would fit in this size, so the length alone does
                     // not give the damage away.
                     std::string bytes(8192, '\0');
                     std::uint32_t state = 0x9E3779B9U;  // the same bytes every run
                     for (char& c : bytes) {
                       // The arithmetic is unsigned and wraps at 32 bits. The top byte is taken
                       // because the low bits of such a generator repeat after a few steps. The
                       // first byte comes out as 0x42, whereas SQLite's header begins with 'S',
                       // 0x53, so the bytes cannot pass for a database.
                       state = state * 1664525U + 1013904223U;
                       c = static_cast<char>(state >> 24U);
                     }
                     WriteFile(p.Database(), bytes);
                   },
                   1,
                   "error   connection: the embedded database {db}: did not open: it is no SQLite "
                   "database: it does not begin with SQLite's header \"SQLite format 3\""},
        BrokenCase{"DatabaseWithADamagedHeader",
                   [](const auto& p) {
                     std::string bytes = ReadFile(p.Database());
                     // Bytes 0 to 15, SQLite's opening string with its zero byte, stay as they
                     // are, and the length does not change. The page size becomes 0xABAB, which is
                     // no power of two and so not valid. Starting at 0 instead would give the
                     // finding of the case above.
                     bytes.replace(16, 8, 8, '\xAB');  // the page size and what follows it
                     WriteFile(p.Database(), bytes);
                   },
                   1,
                   "error   connection: the embedded database {db}: did not open: its header is "
                   "damaged: it begins with SQLite's \"SQLite format 3\", but the rest of its "
                   "first 100 bytes are not as SQLite writes them"},
        BrokenCase{"DatabaseWithADamagedSchema",
                   [](const auto& p) {
                     std::string bytes = ReadFile(p.Database());
                     // The file header takes bytes 0 to 99, and the first page's own data begins
                     // at 100. Overwriting bytes 100 to 499 leaves the header sound, which is what
                     // separates this finding from the previous one.
                     bytes.replace(100, 400, 400, '\xAB');  // the schema table's page
                     WriteFile(p.Database(), bytes);
                   },
                   1,
                   "error   connection: the embedded database {db}: did not open: it is damaged: "
                   "its header is sound, but its schema or its pages are not"},
        BrokenCase{"NoDatabaseAndNoServer",
                   [](const auto& p) {
                     Remove(p, "REPORTS.sqlite");
                     // SourceDir is written again with its usual value, so that the registry
                     // finding stays ok and only the database fails. A closed port on the loopback
                     // interface refuses the connection without any network being needed.
                     p.WriteRegistry(p.InstallDir().string(),
                                     "127.0.0.1," + std::to_string(ClosedLoopbackPort()));
                   },
                   1, "error   database: does not open"}),
    [](const auto& param) { return std::string(param.param.name); });

// check as a user who may read the project and not write it: as root, the
// unprivileged user nobody (the program copied where that user may start
// it); as anyone else, the same user once write permission is taken away.
// `ownedBy` nobody gives that user the project folder itself.
class ReaderOfTheProject {
 public:
  explicit ReaderOfTheProject(const E2eProject& project) : project_(project) {
    // Permission bits do not hold root back, so under root the check has to run as another user to
    // meet a refusal at all.
    asNobody_ = ::geteuid() == 0;
    const fs::path program = programs_.path() / "schedconv-inspect";
    fs::copy_file(SCHEDCONV_INSPECT_BINARY, program);
    program_ = program.string();
    for (const fs::path& dir : {programs_.path(), project.root()}) {
      // Temporary folders are commonly open to their owner alone. Both become 0755, because nobody
      // must be able to pass through them to reach the program and the project.
      fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    }
  }
  // The destructor puts permissions back, so a copy would do that a second time.
  ReaderOfTheProject(const ReaderOfTheProject&) = delete;
  ReaderOfTheProject& operator=(const ReaderOfTheProject&) = delete;
  ~ReaderOfTheProject() {
    // Folders without write permission could keep the project from being deleted, so the earlier
    // modes are put back first. This needs the reader to be declared after the project, as locals
    // are destroyed in reverse order. The error_code overload is used because an exception must
    // not leave a destructor.
    for (const auto& [path, perms] : taken_) {
      std::error_code error;
      fs::permissions(path, perms, error);
    }
  }

  [[nodiscard]] bool AsNobody() const { return asNobody_; }
  [[nodiscard]] std::string User() const { return asNobody_ ? "nobody" : UserName(); }

  // Everything below the project root readable by all and, for this user,
  // not writable; the project folder itself writable when `folderWritable`.
  void MayOnlyRead(bool folderWritable) {
    // The iterator does not yield the root folder itself, which keeps the mode set in the
    // constructor. Modes are changed during the walk; that works because Restrict leaves each
    // folder readable and searchable, so the iterator can still descend.
    for (const auto& entry : fs::recursive_directory_iterator(project_.root())) {
      // A project folder that is to stay writable is passed as if it were no folder: Restrict then
      // keeps the execute bits it had. Under root it also gets the owner's write bit, which serves
      // nobody once the chown below has made that user the owner.
      Restrict(entry.path(),
               entry.is_directory() && !(folderWritable && entry.path() == project_.dir()));
    }
    if (folderWritable && asNobody_) {
      // Only the folder changes hands; the files in it still belong to root. The user can then
      // create and rename entries there but not write the existing files, which is the situation
      // the second test needs. A failing ASSERT leaves this method only, not the calling test.
      ASSERT_EQ(::chown(project_.dir().c_str(), kNobody, kNobodyGroup), 0);
    }
  }

  [[nodiscard]] ProcessResult Check() const {
    if (!asNobody_) {
      return RunProcess(program_, {"check", project_.dir().string()}, project_.Environment());
    }
    // setpriv changes the user and group and then becomes the program, so the exit code and output
    // are those of check. Root's supplementary groups are dropped as well, since one of them could
    // still grant access.
    return RunProcess(
        FindProgram("setpriv"),
        {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobodyGroup),
         "--clear-groups", program_, "check", project_.dir().string()},
        project_.Environment());
  }

 private:
  static constexpr uid_t kNobody = 65534;
  static constexpr gid_t kNobodyGroup = 65534;

  static std::string UserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    // getpwuid gives null for a user id without an account entry, as can happen in a container.
    return entry != nullptr ? entry->pw_name : "";
  }

  // Read (and search, for a folder) for all; write for nobody but the owner,
  // and for the owner too when the test does not run as root.
  void Restrict(const fs::path& path, bool directory) {
    const fs::perms before = fs::status(path).permissions();
    // The earlier mode is noted before it is changed, for the destructor.
    taken_.emplace_back(path, before);
    fs::perms perms = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    constexpr fs::perms kExec =
        fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // A folder needs the execute bit to be searched, so it gets all three. A file keeps just those
    // it had, so the scheduler stays executable and a data file does not become so. For example, a
    // file of 0600 becomes 0444, a program of 0755 becomes 0555 and a folder of 0700 becomes 0555;
    // under root they become 0644, 0755 and 0755.
    perms |= directory ? kExec : before & kExec;
    if (asNobody_) {
      perms |= fs::perms::owner_write;
    }
    fs::permissions(path, perms);
  }

  // Held by reference, so the project has to outlive the reader.
  const E2eProject& project_;
  TempDir programs_;
  std::string program_;
  bool asNobody_ = false;
  std::vector<std::pair<fs::path, fs::perms>> taken_;
};

// The lines of the output that begin with `start`.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& start) {
  // The order of the output is kept, so comparing the result with a list checks the order of the
  // findings too, and that there are no others of that status.
  std::vector<std::string> found;
  for (const std::string& line : Lines(out)) {
    if (line.rfind(start, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// The findings of the files the converter writes, as they stand for a user
// who may only read them (the base name PRJ1).
std::vector<std::string> UnwritableFileFindings(const std::string& dir) {
  // Three of the findings go on with the message the converter shows. The one for the database
  // ends differently, so it takes only the part before the colon, " may not be written (Permission
  // denied)".
  const std::string why = " may not be written (Permission denied): the converter shows \"";
  return {
      "error   database: " + dir + "/REPORTS.sqlite" + why.substr(0, why.find(':')) +
          ": the converter's first statement fails with \"attempt to write a readonly database\"",
      "error   summary file: " + dir + "/Reports.sum" + why + "Could not open " + dir +
          "/Reports.sum for writting\" and stops: the summary table is not rebuilt",
      "error   header file: " + dir + "/PRJ1.ZUN" + why + "Could not open " + dir +
          "/PRJ1.ZUN for writting\" and goes on: the scheduler finds the earlier header file",
      "error   summary copy: " + dir + "/PRJ1.sum" + why + "Could not copy " + dir +
          "/Reports.sum to " + dir +
          "/PRJ1.sum\" and goes on: the scheduler finds the earlier copy",
  };
}

TEST(CheckCommandTest, AFolderTheUserMayOnlyReadIsAnErrorForEachFileTheConverterWrites) {
  const E2eProject project;
  project.UseDemoProject();
  // An earlier run is needed because the expected findings speak of files that are there but may
  // not be written.
  ASSERT_EQ(project.RunMode(0).exitCode, 0);  // leaves Reports.sum, PRJ1.ZUN, PRJ1.sum
  ASSERT_TRUE(fs::exists(project.dir() / "PRJ1.ZUN"));
  // The run left its lock file behind. It is removed while the folder can still be written, so
  // that check meets a lock file that is missing and cannot be made.
  fs::remove(project.dir() / "handoff.lck");
  ReaderOfTheProject reader(project);
  if (reader.AsNobody()) {
    ASSERT_FALSE(FindProgram("setpriv").empty()) << "setpriv (util-linux) is needed";
  }
  reader.MayOnlyRead(false);
  const auto before = Snapshot(project.root());

  const ProcessResult result = reader.Check();
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  const std::string dir = project.dir().string();
  EXPECT_EQ(LinesStarting(result.out, "error   "), UnwritableFileFindings(dir)) << result.out;
  EXPECT_EQ(LinesStarting(result.out, "warning lock: "),
            std::vector<std::string>{"warning lock: " + dir +
                                     "/handoff.lck is not there and cannot be made: the "
                                     "converter goes on without the lock"})
      << result.out;
  EXPECT_EQ(Snapshot(project.root()), before);
}

// In a folder the user may write, files are replaced by renaming a new one
// over them; still, as the converter does, a file the user may not write is
// not replaced, so each is named as well as the files written in place.
TEST(CheckCommandTest, AWritableFolderWithReadOnlyFilesNamesEachFileTheConverterWouldNotWrite) {
  const E2eProject project;
  project.UseDemoProject();
  ASSERT_EQ(project.RunMode(0).exitCode, 0);
  ReaderOfTheProject reader(project);
  // Without root there is only one user, whose write permission on the folder and lack of it on
  // the files could not be set up through a change of owner.
  if (!reader.AsNobody()) {
    GTEST_SKIP() << "a folder the user may write with files the same user may not needs root";
  }
  reader.MayOnlyRead(true);
  const ProcessResult result = reader.Check();
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  const std::string dir = project.dir().string();
  EXPECT_EQ(LinesStarting(result.out, "error   "), UnwritableFileFindings(dir)) << result.out;
  // The lock file of the first run is kept here, unlike in the test before. The user may read it
  // but not write it, and that is enough to open and lock it.
  EXPECT_EQ(
      LinesStarting(result.out, "ok      lock: "),
      std::vector<std::string>{"ok      lock: " + dir + "/handoff.lck opens and can be locked"})
      << result.out;

  // A lock file that is there and may not even be read stops the converter.
  fs::permissions(project.dir() / "handoff.lck", fs::perms::owner_read | fs::perms::owner_write);
  // Owning the folder does not help: the lock file belongs to root and its mode is now 0600, so
  // nobody can no longer open it even for reading.
  const ProcessResult locked = reader.Check();
  const std::string lock = dir + "/handoff.lck";
  EXPECT_EQ(LinesStarting(locked.out, "error   lock: "),
            std::vector<std::string>{"error   lock: " + lock +
                                     " cannot be used (Permission denied): the converter shows "
                                     "\"The lock file " +
                                     lock +
                                     " of this project cannot be used: Permission denied. This "
                                     "request changed nothing; start it again once the lock file "
                                     "can be opened and locked.\" and stops"})
      << locked.out;
}

// Values wider than their fields in the summary record: the converter writes
// them so (the records are longer and every later column moves), and check
// warns of each row, whether its actsrt or its actseq goes into the record.
TEST(CheckCommandTest, RowsWhoseValuesWouldWidenARecordAreWarnedOf) {
  const E2eProject project;
  project.UseDemoProject();
  // Each value is one character too wide: 1000 in a field of three, 123456 in one of five, 100 in
  // one of two and 100.0 in one of four. The job line is picked by actsrt as well as ceseq. The
  // hours are set in all rows of G, so whichever row supplies the calendar carries them.
  project.ModifyDatabase(
      "UPDATE G SET actcoa = 1000 WHERE ceseq = 101;"
      "UPDATE G SET actseq = 123456 WHERE ceseq = 104;"
      "UPDATE J SET noitem = 100 WHERE ceseq = 103 AND actsrt = 9206;"
      "UPDATE G SET hrspda = 100.0");
  const ProcessResult result = Check(project);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(LinesStarting(result.out, "warning summary: "),
            (std::vector<std::string>{
                "warning summary: G item ceseq 101: actcoa 1000 (1 more character) widens its "
                "record: every later column of the record moves right",
                "warning summary: G item ceseq 104: actseq 123456 (1 more character) widens its "
                "record: every later column of the record moves right",
                "warning summary: J job line of ceseq 103: noitem 100 (1 more character) widens "
                "its record: every later column of the record moves right",
                "warning summary: the project calendar (the last item of G): hrspda 100.0 (1 more "
                "character) widens every record"}))
      << result.out;
}

// Ten rows are named; the rest are counted.
TEST(CheckCommandTest, TenWideRowsAreNamedAndTheRestCounted) {
  const E2eProject project;
  project.UseDemoProject();
  // BETWEEN includes both ends, so twelve rows are widened: ten are named, 101 to 110, and one
  // closing line counts the other two, which makes eleven lines.
  project.ModifyDatabase("UPDATE G SET actcoa = 1000 WHERE ceseq BETWEEN 101 AND 112");
  const ProcessResult result = Check(project);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<std::string> lines = LinesStarting(result.out, "warning summary: ");
  // Fatal, because the lines are indexed up to 10 below.
  ASSERT_EQ(lines.size(), 11U) << result.out;
  EXPECT_EQ(lines[0].rfind("warning summary: G item ceseq 101: actcoa 1000", 0), 0U) << lines[0];
  EXPECT_EQ(lines[9].rfind("warning summary: G item ceseq 110: actcoa 1000", 0), 0U) << lines[9];
  EXPECT_EQ(lines[10], "warning summary: 2 more rows widen their records");
}

TEST(CheckCommandTest, NoProjectDirectory) {
  const TempDir dir;
  const ProcessResult result = RunInspect({"check", (dir.path() / "none").string()});
  EXPECT_EQ(result.exitCode, 1);
  // The whole output is compared: without a project folder check stops after this one finding and
  // does not go on to report settings or database as missing.
  EXPECT_EQ(result.out,
            "error   project: " + (dir.path() / "none").string() + " is no directory\n");
}

}  // namespace
}  // namespace schedconv::test
