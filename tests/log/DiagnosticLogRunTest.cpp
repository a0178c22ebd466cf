// The diagnostic log of whole runs of the real binary: what a complete
// hand-off writes to it, line by line; how an early end, a failed statement or
// query and the scheduler's end show in it; where the setting comes from; and
// that a log that cannot be opened or written says so once and changes
// nothing else the run does.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../faults/FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogVariable = "SCHEDCONV_LOG";

std::vector<std::string> EventsOf(const fs::path& log) { return LogEvents(ReadFile(log)); }

std::string Count(const E2eProject& project, const std::string& query) {
  const std::vector<std::string> rows = QuerySqlite(project.Database(), query);
  return rows.empty() ? "(no row)" : rows.front();
}

// The number of records of a summary file: its CR LF line ends.
std::size_t Records(const std::string& summary) { return Occurrences(summary, "\r\n"); }

// The log's lines of a report: "report: " and each part, as the run composed
// it, the statement on one line.
std::vector<std::string> ReportEvents(const std::string& report) {
  std::vector<std::string> events;
  const std::size_t query = report.find("\n\nQuery:");
  std::string head = report.substr(0, query);
  for (std::size_t at = 0; at < head.size();) {
    const std::size_t end = std::min(head.find('\n', at), head.size());
    events.push_back("report: " + head.substr(at, end - at));
    at = end + 1;
  }
  events.push_back("report: " + ReplaceAll(report.substr(query + 2), "\n", " "));
  return events;
}

// The patterns of a run's first events, up to the project directory.
std::vector<std::string> OpeningEvents(const E2eProject& project, int mode) {
  return {
      std::string("schedconv ") + SCHEDCONV_VERSION + " on Linux * x86_64, process *",
      "argument text: " + project.ModeArgument(mode),
      "mode " + std::to_string(mode) + " (the job lines of J " +
          (mode == 0 ? "included" : "left out") + "), project directory " + project.dir().string(),
  };
}

// --- A complete hand-off ------------------------------------------------------

TEST(DiagnosticLogRunTest, ACompleteHandOffLogsEveryStepInOrderWithItsRowsAndTheFiles) {
  E2eProject project;
  UseStepProject(project);
  const fs::path log = project.root() / "schedconv.log";
  project.AddEnvironment({{kLogVariable, log.string()}});
  const std::string dir = project.dir().string();
  const std::string eligible = Count(project,
                                     "SELECT COUNT(*) FROM G WHERE acttyp BETWEEN 1 AND 90 AND "
                                     "ceseq IN (SELECT ceseq FROM QSum)");

  const HandedOffFiles files = RunCompleteHandOff(project, 0);

  // What the statements changed and the queries returned, from the database
  // and the files the run left: each summary row carries its step in noitem.
  auto stepRows = [&](int step) {
    const std::string rows =
        Count(project, "SELECT COUNT(*) FROM SUMSPN WHERE noitem = " + std::to_string(step) +
                           " AND actsrt <> 9000");
    return rows == "1" ? "1 row changed" : rows + " rows changed";
  };
  const std::string flagged = Count(project, "SELECT COUNT(*) FROM G WHERE scharea = 1");
  const std::string summaryRows = Count(project, "SELECT COUNT(*) FROM SUMSPN");
  const std::string summary = project.Read("Reports.sum");
  std::vector<std::string> expected = OpeningEvents(project, 0);
  const std::vector<std::string> rest = {
      "project lock " + dir + "/handoff.lck: taken in * ms",
      "settings file " + dir + "/sch0000.tmp: " +
          std::to_string(std::string(kDemoSettings).size()) + " bytes of settings, base name PRJ1",
      "installation directory " + project.InstallDir().string() +
          " (SourceDir, from the 64-bit view of HKEY_LOCAL_MACHINE)",
      "database: the project's own database file " + project.Database().string(),
      "connection to the database file " + project.Database().string() +
          (ThroughOdbcDriver() ? " through ODBC with Driver={SQLite3};Database=*: opened in * ms; "
                                 "engine ODBC, driver *, database system SQLite"
                               : " with SQLite's library: opened in * ms; engine SQLite's library "
                                 "3.*, database system SQLite"),
      std::string("database opened without attaching a file; the area flags take the SQLite "
                  "form, floating values are read ") +
          (ThroughOdbcDriver() ? "as the text of all their digits" : "as they are"),
      "settings: base name PRJ1, detail level Detail (general summary off), week starts MONDAY, "
      "5 workdays, calendar record \"" +
          files.header.substr(
              files.header.rfind("\r\n", files.header.size() - 3) + 2,
              files.header.size() - files.header.rfind("\r\n", files.header.size() - 3) - 4) +
          "\"",
      "statement reset area flags: " + eligible + " rows changed in * ms",
      "areas from " + dir + "/sch0001.tmp: 1 selected: '  2'",
      "statement flag selected areas: " + flagged + " rows changed in * ms",
      "summary file " + dir + "/Reports.sum: created",
      // SQLite's form of the calendar query returns the row G delivers last.
      "query project calendar: 1 row returned in * ms",
      "project calendar: daypwk 5, shifts 1, hrspda 8",
      // A new estimate has no summary table: emptying it fails, creating it
      // follows.
      "statement summary step 1, empty SUMSPN: failed after * ms; its report:",
      "report: Error:",
      "report: Query:DELETE FROM SUMSPN",
      "statement summary step 1, create SUMSPN: 0 rows changed in * ms",
      "statement summary step 2, seed row: 1 row changed in * ms",
      "statement summary step 3: " + stepRows(3) + " in * ms",
      "statement summary step 4: " + stepRows(4) + " in * ms",
      "statement summary step 5: " + stepRows(5) + " in * ms",
      "statement summary step 6: " + stepRows(6) + " in * ms",
      "statement summary step 7: " + stepRows(7) + " in * ms",
      "statement summary step 8: " + stepRows(8) + " in * ms",
      "statement summary step 9: " + stepRows(9) + " in * ms",
      "statement summary step 10: " + stepRows(10) + " in * ms",
      "statement summary step 11: " + stepRows(11) + " in * ms",
      "statement general summary: not run, the detail level is not General",
      "query project title: 1 row returned in * ms",
      "project title: \"Fault injection estimate\"",
      "query summary rows: " + summaryRows + " rows returned in * ms",
      "summary file " + dir + "/Reports.sum: " + std::to_string(Records(summary)) + " records, " +
          std::to_string(summary.size()) + " bytes written in * ms",
      "header file " + dir +
          "/PRJ1.ZUN: written with the title \"Fault injection estimate\" and the calendar "
          "record \"*\"",
      "copy of " + dir + "/Reports.sum to " + dir + "/PRJ1.sum: made",
      "detach: not needed, the run did not attach the database",
      "close: the connection closed in * ms",
      "project lock released",
      "scheduler " + project.InstallDir().string() + "/span, argument " + dir + "/PRJ1: starting",
      "scheduler: ended with exit status 0 after * ms",
      "result 1: every step up to the launch was carried out",
  };
  expected.insert(expected.end(), rest.begin(), rest.end());

  const std::vector<std::string> events = EventsOf(log);
  EXPECT_TRUE(EventsInOrder(events, expected));
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(MatchesPattern(events.front(), expected.front())) << events.front();
  EXPECT_EQ(events.back(), expected.back());
  for (const std::string& event : events) {
    EXPECT_FALSE(event.starts_with("(not a log line")) << event;
    EXPECT_FALSE(event.starts_with("notice")) << "a complete hand-off shows no notice: " << event;
  }
  EXPECT_EQ(Records(summary), std::stoul(summaryRows));

  // A second run appends a section of its own after the first, unchanged.
  const std::string first = ReadFile(log);
  RunCompleteHandOff(project, 1);
  const std::string both = ReadFile(log);
  ASSERT_TRUE(both.starts_with(first));
  const std::vector<std::string> second = LogEvents(both.substr(first.size()));
  EXPECT_TRUE(EventsInOrder(second, OpeningEvents(project, 1)));
  EXPECT_TRUE(
      EventsInOrder(second, {"statement summary step 1, empty SUMSPN: * rows changed in * ms",
                             "statement summary step 5: not run, the job lines are left "
                             "out (mode 1)",
                             "result 1: every step up to the launch was carried out"}));
}

// --- Runs that end early ------------------------------------------------------

struct EarlyEndCase {
  const char* name;
  void (*prepare)(E2eProject& project);
  // The patterns of the events the log ends with ({dir} is the project
  // directory, {root} the folder that holds it and the registry file), the
  // last one the result.
  std::vector<std::string> lastEvents;
};

class DiagnosticLogEarlyEndTest : public ::testing::TestWithParam<EarlyEndCase> {};

TEST_P(DiagnosticLogEarlyEndTest, TheLogEndsWithTheNoticeShownAndTheResult) {
  E2eProject project;
  UseStepProject(project);
  GetParam().prepare(project);
  const fs::path log = project.root() / "schedconv.log";
  project.AddEnvironment({{kLogVariable, log.string()}});

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(project.SchedulerRecord(), "");
  std::vector<std::string> expected = OpeningEvents(project, 0);
  for (const std::string& pattern : GetParam().lastEvents) {
    expected.push_back(ReplaceAll(ReplaceAll(pattern, "{dir}", project.dir().string()), "{root}",
                                  project.root().string()));
  }
  const std::vector<std::string> events = EventsOf(log);
  EXPECT_TRUE(EventsInOrder(events, expected));
  ASSERT_GE(events.size(), GetParam().lastEvents.size());
  for (std::size_t i = 0; i < GetParam().lastEvents.size(); ++i) {
    const std::string& pattern = expected[expected.size() - GetParam().lastEvents.size() + i];
    EXPECT_TRUE(MatchesPattern(events[events.size() - GetParam().lastEvents.size() + i], pattern))
        << "the log does not end with \"" << pattern << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DiagnosticLogEarlyEndTest,
    ::testing::Values(
        EarlyEndCase{"MissingSettingsFile",
                     [](E2eProject& project) { fs::remove(project.dir() / "sch0000.tmp"); },
                     {"notice \"schedconv\": OnNewSchedule-Could not open: {dir}/sch0000.tmp "
                      "Error:2",
                      "result 0: the run ended early"}},
        EarlyEndCase{"NoInstallationDirectory",
                     [](E2eProject& project) { project.WriteRegistry(std::nullopt); },
                     {"settings file {dir}/sch0000.tmp: * bytes of settings, base name PRJ1",
                      "notice \"schedconv\": TvRegGetInstallDir() function failed for SourceDir. "
                      "The registry file {root}/registry.reg (named by SCHEDCONV_REGISTRY) has no "
                      "value \"SourceDir\" under [HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik "
                      "Tolvex Products\\ZQP]. Set it there to the folder that holds the scheduler "
                      "span.",
                      "result 0: the run ended early"}},
        EarlyEndCase{"TwoCharacterBaseName",
                     [](E2eProject& project) {
                       project.WriteSettings(ReplaceAll(kDemoSettings, "PRJ1", "AB"));
                     },
                     {"statement flag selected areas: * rows changed in * ms",
                      "notice \"schedconv\": Project base (root) name in P3 must be exactly 4 "
                      "char   Your Project base (root) name is 'AB'",
                      "result 0: the run ended early"}},
        // No database of its own and a server that is not there: both
        // connection attempts fail, each with the driver's reason and the
        // cause in words; the driver chosen and the names looked for first.
        EarlyEndCase{"NoServer",
                     [](E2eProject& project) {
                       fs::remove(project.Database());
                       project.WriteRegistry(project.InstallDir().string(),
                                             "127.0.0.1," + std::to_string(ClosedLoopbackPort()));
                     },
                     {"database: XJV120_* on the server 127.0.0.1,*, else the file "
                      "{dir}/REPORTS.MDF attached to it",
                      "database: the SQL Server driver SQL Server Native Client 11.0 (FreeTDS); "
                      "looked for SQL Server Native Client 11.0, ODBC Driver 18 for SQL Server, "
                      "ODBC Driver 17 for SQL Server",
                      "connection through ODBC with Driver={SQL Server Native Client 11.0}; "
                      "Server={127.0.0.1,*}; Database={XJV120_*}; Trusted_Connection=yes; "
                      "ClientCharset=UTF-8: failed after * ms: *",
                      "database: the plain connection did not open: the server 127.0.0.1,* was "
                      "not found",
                      "connection through ODBC with Driver={SQL Server Native Client 11.0}; "
                      "Server={127.0.0.1,*};AttachDbFilename={{dir}/REPORTS.MDF};Database={*}; "
                      "Trusted_Connection=yes; ClientCharset=UTF-8: failed after * ms: *",
                      "database: the attaching connection did not open: the server 127.0.0.1,* "
                      "was not found",
                      "notice \"schedconv\": Failed to open database connection",
                      "result 0: the run ended early"}}),
    [](const auto& param) { return std::string(param.param.name); });

// --- A failed statement or query ------------------------------------------------

struct FailureCase {
  const char* name;
  const char* change;   // SQL run on the estimate before the hand-off
  const char* failing;  // the log's words for the statement or query that fails
};

class DiagnosticLogFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The run shows the report of the failure; the log holds that very report,
// each of its parts a line, after the statement or query, then the notice
// and the result.
TEST_P(DiagnosticLogFailureTest, TheWholeReportFollowsTheFailedStepThenTheNoticeAndTheResult) {
  E2eProject project;
  UseStepProject(project);
  project.ModifyDatabase(GetParam().change);
  const fs::path log = project.root() / "schedconv.log";
  project.AddEnvironment({{kLogVariable, log.string()}});

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(project.SchedulerRecord(), "");
  ASSERT_TRUE(result.err.starts_with("Error:\n")) << result.err;
  const std::string report = result.err.substr(0, result.err.size() - 1);  // less the notice's \n

  std::vector<std::string> expected = {std::string(GetParam().failing) +
                                       ": failed after * ms; its report:"};
  for (const std::string& line : ReportEvents(report)) {
    expected.push_back(line);
  }
  expected.push_back("notice \"\": " + ReplaceAll(report, "\n", " "));
  expected.push_back("result 0: the run ended early");
  const std::vector<std::string> events = EventsOf(log);
  ASSERT_GE(events.size(), expected.size());
  const std::vector<std::string> last(events.end() - static_cast<std::ptrdiff_t>(expected.size()),
                                      events.end());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(MatchesPattern(last[i], expected[i]))
        << "event " << i << " of the log's end: \"" << last[i] << "\", expected \"" << expected[i]
        << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DiagnosticLogFailureTest,
    ::testing::Values(FailureCase{"ResetAreaFlags",
                                  "ALTER TABLE G RENAME COLUMN scharea TO oldflag;",
                                  "statement reset area flags"},
                      FailureCase{"SummaryStep3", "DROP TABLE J;", "statement summary step 3"},
                      FailureCase{"TitleQuery", "DROP TABLE C;", "query project title"}),
    [](const auto& param) { return std::string(param.param.name); });

// --- The scheduler's end --------------------------------------------------------

TEST(DiagnosticLogRunTest, TheSchedulersExitStatusOrWhyItDidNotStartIsLogged) {
  struct Case {
    void (*install)(const E2eProject& project);
    std::vector<std::string> lastEvents;
  };
  const std::vector<Case> cases = {
      {InstallCrashingScheduler,
       {"scheduler: ended with exit status 139 after * ms",
        "result 1: every step up to the launch was carried out"}},
      {[](const E2eProject& project) { fs::remove(project.InstallDir() / "span"); },
       {"scheduler: not started: No such file or directory",
        "notice \"schedconv\": Could not start the scheduler */span: No such file or directory",
        "result 1: every step up to the launch was carried out"}},
  };
  for (const Case& c : cases) {
    E2eProject project;
    UseStepProject(project);
    c.install(project);
    const fs::path log = project.root() / "schedconv.log";
    project.AddEnvironment({{kLogVariable, log.string()}});
    EXPECT_EQ(project.RunMode(0).exitCode, 0);
    const std::vector<std::string> events = EventsOf(log);
    ASSERT_GE(events.size(), c.lastEvents.size());
    for (std::size_t i = 0; i < c.lastEvents.size(); ++i) {
      EXPECT_TRUE(MatchesPattern(events[events.size() - c.lastEvents.size() + i], c.lastEvents[i]))
          << events[events.size() - c.lastEvents.size() + i] << " is not " << c.lastEvents[i];
    }
  }
}

// --- Where the setting comes from, and no log without it -------------------------

// Every file below the folder, as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) {
      files.insert(fs::relative(entry.path(), folder).string());
    }
  }
  return files;
}

void AddRegistryLogValue(const E2eProject& project, const std::string& path) {
  const fs::path registry = project.root() / "registry.reg";
  WriteFile(registry, ReadFile(registry) +
                          "\r\n[HKEY_CURRENT_USER\\Software\\OrvikTech\\Orvik Tolvex "
                          "Products\\ZQP]\r\n\"DiagnosticLog\"=\"" +
                          path + "\"\r\n");
}

TEST(DiagnosticLogRunTest, TheEnvironmentNamesTheLogElseTheRegistryElseThereIsNone) {
  struct Case {
    const char* variable;  // SCHEDCONV_LOG relative to the root; null: unset
    const char* registry;  // the DiagnosticLog value relative to the root; null: none
    const char* written;   // the log written, relative to the root; null: none
  };
  const std::vector<Case> cases = {
      {"environment.log", nullptr, "environment.log"},
      {"environment.log", "registry.log", "environment.log"},
      {"", "registry.log", "registry.log"},
      {nullptr, "registry.log", "registry.log"},
      {nullptr, nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    E2eProject project;
    project.UseDemoProject();
    if (c.variable != nullptr) {
      const std::string value = *c.variable == '\0' ? "" : (project.root() / c.variable).string();
      project.AddEnvironment({{kLogVariable, value}});
    }
    if (c.registry != nullptr) {
      AddRegistryLogValue(project, (project.root() / c.registry).string());
    }
    const std::set<std::string> before = FilesBelow(project.root());
    const ProcessResult result = project.RunMode(0);
    EXPECT_EQ(result.err, "");

    std::set<std::string> added;
    for (const std::string& file : FilesBelow(project.root())) {
      if (!before.contains(file)) {
        added.insert(file);
      }
    }
    const std::string p = fs::path("Estimates/Projects/P1").string();
    std::set<std::string> handOff = {
        p + "/Reports.sum",   p + "/PRJ1.sum",      p + "/PRJ1.ZUN",     p + "/handoff.lck",
        "scheduler/argument", "scheduler/PRJ1.ZUN", "scheduler/PRJ1.sum"};
    if (c.written != nullptr) {
      handOff.insert(c.written);
      const std::vector<std::string> events = EventsOf(project.root() / c.written);
      EXPECT_TRUE(EventsInOrder(events, {"schedconv *", "result 1: *"}));
    }
    EXPECT_EQ(added, handOff) << "SCHEDCONV_LOG " << (c.variable ? c.variable : "(unset)")
                              << ", registry " << (c.registry ? c.registry : "(none)");
  }
}

// --- A log that cannot be opened or written ----------------------------------------

struct UnusableLogCase {
  const char* name;
  // Readies the log's path below the root; the path.
  std::string (*prepare)(const E2eProject& project);
  // The tool the converter runs under ({} for none), given the path.
  std::vector<std::string> (*tool)(const std::string& path);
  const char* notice;     // {path} is the log's path
  bool keepsLinesBefore;  // lines were written before the failure
};

class DiagnosticLogUnusableTest : public ::testing::TestWithParam<UnusableLogCase> {};

// A file size limit that the log reaches after a few lines, far above the
// hand-off's files and the database's.
constexpr std::uintmax_t kLogFill = std::uintmax_t{1} << 20;
constexpr std::uintmax_t kLogRoom = 700;

TEST_P(DiagnosticLogUnusableTest, OneNoticeNamesTheLogAndTheReasonAndTheHandOffIsTheSame) {
  // The same hand-off without the log, for the files it gives.
  E2eProject reference;
  reference.UseDemoProject();
  ASSERT_EQ(reference.RunMode(0).err, "");

  E2eProject project;
  project.UseDemoProject();
  const std::string path = GetParam().prepare(project);
  const std::string before = fs::is_regular_file(path) ? ReadFile(path) : std::string{};
  project.AddEnvironment({{kLogVariable, path}});
  const std::vector<std::string> tool = GetParam().tool(path);
  const ProcessResult result = tool.empty() ? project.RunMode(0) : project.RunModeUnder(tool, 0);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "schedconv: " + ReplaceAll(GetParam().notice, "{path}", path) + "\n");
  for (const char* file : {"Reports.sum", "PRJ1.sum", "PRJ1.ZUN"}) {
    EXPECT_EQ(project.Read(file), reference.Read(file)) << file;
  }
  EXPECT_EQ(project.SummaryTableDump(), reference.SummaryTableDump());
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
  if (GetParam().keepsLinesBefore) {
    // Filled to the limit: whole lines, and the one that did not fit cut
    // where the file ends.
    const std::string text = ReadFile(path);
    ASSERT_TRUE(text.starts_with(before));
    const std::string written = text.substr(before.size());
    EXPECT_EQ(written.size(), kLogRoom);
    const std::string whole = written.substr(0, written.rfind('\n') + 1);
    const std::vector<std::string> events = LogEvents(whole);
    EXPECT_TRUE(EventsInOrder(events, OpeningEvents(project, 0)));
    for (const std::string& event : events) {
      EXPECT_FALSE(event.starts_with("(not a log line")) << event;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, DiagnosticLogUnusableTest,
    ::testing::Values(
        UnusableLogCase{
            "AFolder",
            [](const E2eProject& project) {
              const fs::path folder = project.root() / "logs";
              fs::create_directory(folder);
              return folder.string();
            },
            [](const std::string&) { return std::vector<std::string>{}; },
            "Could not open the diagnostic log {path}: Is a directory. The hand-off goes on "
            "without it.",
            false},
        UnusableLogCase{
            "AFolderThatIsNotThere",
            [](const E2eProject& project) {
              return (project.root() / "no such folder" / "schedconv.log").string();
            },
            [](const std::string&) { return std::vector<std::string>{}; },
            "Could not open the diagnostic log {path}: No such file or directory. The hand-off "
            "goes on without it.",
            false},
        // Every write to /dev/full fails with ENOSPC, as on a full disk.
        UnusableLogCase{
            "AFullDisk", [](const E2eProject&) { return std::string("/dev/full"); },
            [](const std::string&) { return std::vector<std::string>{}; },
            "Could not write the diagnostic log {path}: No space left on device. The hand-off "
            "goes on without it.",
            false},
        // A log that reaches the converter's file size limit a few lines into
        // the run: the lines before stay whole, the one that does not fit is
        // not written in part.
        UnusableLogCase{
            "ALogThatFillsUp",
            [](const E2eProject& project) {
              const fs::path log = project.root() / "schedconv.log";
              WriteFile(log, std::string(kLogFill - 1, '#') + "\n");
              return log.string();
            },
            [](const std::string&) {
              return std::vector<std::string>{
                  FindProgram("prlimit"), "--fsize=" + std::to_string(kLogFill + kLogRoom), "--"};
            },
            "Could not write the diagnostic log {path}: File too large. The hand-off goes on "
            "without it.",
            true}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Records wider than their layout --------------------------------------------

// An actcoa of 1000 and an actsrt of six digits each widen their records by
// one character: the record is written as its layout makes it, and the log
// names each such record and the value that widened it.
TEST(DiagnosticLogRunTest, EachRecordWiderThanItsLayoutIsNamedWithTheValuesThatWidenedIt) {
  E2eProject project;
  project.UseDemoProject();
  project.ModifyDatabase(
      "UPDATE G SET actcoa = 1000 WHERE ceseq = 101;"
      "UPDATE G SET actsrt = 123456, actseq = 123456 WHERE ceseq = 104");
  const fs::path log = project.root() / "schedconv.log";
  project.AddEnvironment({{kLogVariable, log.string()}});
  const HandedOffFiles files = RunCompleteHandOff(project, 0);

  std::vector<std::size_t> wide;  // the numbers of the records longer than 188
  std::size_t number = 0;
  for (std::size_t at = 0; at < files.summaryCopy.size(); ++number) {
    const std::size_t end = files.summaryCopy.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    if (end - at != 188) {
      EXPECT_EQ(end - at, 189U) << files.summaryCopy.substr(at, end - at);
      wide.push_back(number + 1);
    }
    at = end + 2;
  }
  std::vector<std::string> named;
  for (const std::string& event : EventsOf(log)) {
    if (event.rfind("summary record ", 0) == 0) {
      named.push_back(event);
    }
  }
  ASSERT_EQ(named.size(), wide.size()) << ReadFile(log);
  ASSERT_EQ(named.size(), 2U) << ReadFile(log);
  // The records come in the order of acttyp: 20 before 50.
  const std::vector<std::string> expected{
      "summary record " + std::to_string(wide[0]) +
          " (acttyp 20, actsrt 123456, actcoa 110): 189 characters, not 188: actsrt 123456 (1 "
          "more character)",
      "summary record " + std::to_string(wide[1]) +
          " (acttyp 50, actsrt 505, actcoa 1000): 189 characters, not 188: actcoa 1000 (1 more "
          "character)"};
  EXPECT_EQ(named, expected);
}

}  // namespace
}  // namespace schedconv::test
