// The whole run on the SQL Server path: the real binary, FreeTDS registered
// as the SQL Server client, and the loopback server named in the registry.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "ServerProject.h"
#include "db/CScheduleDBHandler.h"
#include "e2e/E2eProject.h"

namespace schedconv::test {
namespace {

TEST(SqlServerRunTest, AnAttachedDatabaseIsDetachedWithAPlainBatchAtTheEnd) {
  const LoopbackServer server(kAttachOnlyScript);
  E2eProject project;
  UseServerProject(project, server, "  1\r\n  3\r\n");

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(project.SchedulerRecord(), "") << "the run completed and started the scheduler";

  const std::vector<TdsRequest> requests = server.Requests();
  const std::vector<TdsRequest> logins = LoginsOf(requests);
  ASSERT_EQ(logins.size(), 2U);
  ASSERT_EQ(logins[0].fields.size(), 3U);
  ASSERT_EQ(logins[1].fields.size(), 3U);
  EXPECT_EQ(logins[0].fields[1], "attach=");
  EXPECT_EQ(logins[1].fields[1], "attach=" + (project.dir() / "REPORTS.MDF").string());
  EXPECT_EQ(logins[0].fields[0], logins[1].fields[0]);
  const std::string databaseName = logins[1].fields[0].substr(std::string("database=").size());

  // The last request of the attached session is the detach, a plain batch;
  // nothing reached the server as a procedure call that names sp_detach_db.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().connection, logins[1].connection);
  EXPECT_EQ(requests.back().kind, "batch");
  EXPECT_THAT(requests.back().fields, testing::ElementsAre(DetachBatchText(databaseName)));
  for (const TdsRequest& request : requests) {
    if (request.kind == "rpc") {
      EXPECT_THAT(request.fields, testing::Not(testing::Contains(testing::HasSubstr("detach"))));
    }
  }
}

// The statements of summary-inserts.txt, each line's \n a line break.
std::vector<std::string> SummaryInsertsAsTheyAre() {
  std::istringstream file(
      ReadFile(std::filesystem::path(SCHEDCONV_TEST_SOURCE_DIR) / "sqlserver/summary-inserts.txt"));
  std::vector<std::string> statements;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.starts_with('#')) {
      continue;
    }
    for (std::size_t at = line.find("\\n"); at != std::string::npos; at = line.find("\\n", at)) {
      line.replace(at, 2, "\n");
    }
    statements.push_back(line);
  }
  return statements;
}

// SQL Server is sent the summary table's statements as they are, whatever
// forms SQLite runs them in: every INSERT INTO SUMSPN of a mode-0 run, in
// its order, is the seed row or a step as the estimating system words it.
TEST(SqlServerRunTest, TheSummaryTableIsFilledWithTheStatementsAsTheyAre) {
  const LoopbackServer server(kAttachOnlyScript);
  E2eProject project;
  UseServerProject(project, server, "  1\r\n  3\r\n");
  ASSERT_EQ(project.RunMode(0).err, "");

  std::vector<std::string> sent;
  for (const std::string& batch : server.Batches()) {
    if (batch.starts_with("INSERT INTO SUMSPN")) {
      sent.push_back(batch);
    }
  }
  const std::vector<std::string> asTheyAre = SummaryInsertsAsTheyAre();
  ASSERT_EQ(asTheyAre.size(), 10U) << "the seed row and steps 3 to 11";
  EXPECT_EQ(sent, asTheyAre);
}

// The diagnostic log of the same run: the database chosen, both connection
// attempts with the server's refusal of the first, the dialect, the statements
// on SQL Server and the detach before the close.
TEST(SqlServerRunTest, TheLogShowsBothConnectionAttemptsTheDialectAndTheDetach) {
  const LoopbackServer server(kAttachOnlyScript);
  E2eProject project;
  const std::filesystem::path log = project.root() / "schedconv.log";
  UseServerProject(project, server, "  1\r\n  3\r\n", {{"SCHEDCONV_LOG", log.string()}});
  ASSERT_EQ(project.RunMode(0).err, "");

  const std::string file = (project.dir() / "REPORTS.MDF").string();
  const std::string driver =
      "connection through ODBC with Driver={SQL Server Native Client 11.0}; Server={" +
      server.ServerName() + "}";
  EXPECT_TRUE(EventsInOrder(
      LogEvents(ReadFile(log)),
      {"database: XJV120_* on the server " + server.ServerName() + ", else the file " + file +
           " attached to it",
       "database: the SQL Server driver SQL Server Native Client 11.0 (FreeTDS); looked for *",
       driver + "; Database={XJV120_*}; Trusted_Connection=yes; ClientCharset=UTF-8: failed after "
                "* ms: * (4060) *Cannot open database requested by the login. The login failed.*",
       "database: the plain connection did not open: the server " + server.ServerName() +
           " refused the login",
       driver + ";AttachDbFilename={" + file +
           "};Database={XJV120_*}; Trusted_Connection=yes; ClientCharset=UTF-8: opened in * ms; "
           "engine ODBC, driver "
           "*, database system Microsoft SQL Server",
       "database opened by attaching its file; the area flags take the SQL Server form, "
       "floating values are read as they are",
       "statement reset area flags: * in * ms", "statement flag selected areas: * in * ms",
       "statement summary step 11: * in * ms", "query summary rows: * rows returned in * ms",
       "copy of *: made", "statement detach: * in * ms", "close: the connection closed in * ms",
       "result 1: every step up to the launch was carried out"}));
}

// The driver manager converts texts by the process's character type: it is
// UTF-8 while the connections are made and used, and the process's own again
// once the connection is closed, before the scheduler starts. gdb reads it
// (setlocale(LC_CTYPE, NULL)) at the program's start, at each connection, at
// the disconnection and at the start of the scheduler.
TEST(SqlServerRunTest, TheCharacterTypeIsUtf8WhileConnectedAndTheProcessesOwnAtTheLaunch) {
  const std::string gdb = FindProgram("gdb");
  if (gdb.empty()) {
    GTEST_SKIP() << "gdb is not installed (Debian's gdb package brings it)";
  }
  const LoopbackServer server(kAttachOnlyScript);
  E2eProject project;
  UseServerProject(project, server, "  1\r\n  3\r\n");
  std::string script = "set breakpoint pending on\nset pagination off\n";
  const std::vector<std::pair<std::string, std::string>> points{{"start", "main"},
                                                                {"connection", "SQLDriverConnectW"},
                                                                {"disconnection", "SQLDisconnect"},
                                                                {"launch", "posix_spawn"}};
  for (const auto& [where, function] : points) {
    script += "break " + function + "\ncommands\nsilent\nprintf \"at " + where +
              ": %s\\n\", (char *) setlocale(0, (char *) 0)\ncontinue\nend\n";
  }
  script += "run\n";
  const std::filesystem::path scriptFile = project.root() / "character-type.gdb";
  WriteFile(scriptFile, script);
  std::map<std::string, std::string> environment;
  if (std::getenv("ASAN_OPTIONS") != nullptr) {
    environment["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker cannot run under gdb
  }
  const ProcessResult result = project.RunModeUnder(
      {gdb, "-nx", "-batch", "-x", scriptFile.string(), "--args"}, 0, environment);
  EXPECT_NE(project.SchedulerRecord(), "") << result.out << result.err;

  std::vector<std::string> seen;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("at ", 0) == 0) {
      seen.push_back(line);
    }
  }
  // Each connection and the disconnection is seen twice: in the driver
  // manager and in the driver.
  EXPECT_THAT(seen, testing::IsSupersetOf({"at start: C", "at connection: C.UTF-8",
                                           "at disconnection: C.UTF-8", "at launch: C"}))
      << result.out;
  EXPECT_THAT(seen, testing::Each(testing::AnyOf("at start: C", "at connection: C.UTF-8",
                                                 "at disconnection: C.UTF-8", "at launch: C")))
      << result.out;
  EXPECT_EQ(seen.back(), "at launch: C") << result.out;
}

// The summary rows as SQL Server's types deliver them: costs as DECIMAL(38,2).
std::string SummaryRowsScript(const std::string& secondMaterialCost) {
  std::string columns = "columns\tacttyp:int\tactsrt:int\tactcoa:int\tnoitem:int";
  std::string first = "row\t1\t5\t15\t6";
  std::string second = "row\t1\t5\t35\t4";
  for (int k = 1; k <= 12; ++k) {
    columns += "\tnpct" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ":int";
    first += k == 1 ? "\t50" : "\t0";
    second += k <= 2 ? "\t50" : "\t0";
  }
  columns += "\tlhours:float\tmcost:decimal(38,2)\tlcost:decimal(38,2)\n";
  first += "\t924.5\t13461.25\t5776\n";
  second += "\t1530\t" + secondMaterialCost + "\t9565\n";
  return "batch\tcontains\tFROM SUMSPN ORDER BY\n" + columns + first + second + "done\tfinal\t2\n";
}

std::string SummaryFileOfARun(const std::string& script) {
  const LoopbackServer server(script);
  E2eProject project;
  UseServerProject(project, server, "  1\r\n");
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(project.SchedulerRecord(), "");
  return project.Exists("Reports.sum") ? project.Read("Reports.sum") : "";
}

TEST(SqlServerRunTest, ACostBeyondADecimalValueKeepsThePreviousRowsValueInTheSummary) {
  // Beyond 96 bits of magnitude: the field read fails and the writer keeps the
  // value the field had for the row before, as for any field it cannot read.
  const std::string unreadable =
      SummaryFileOfARun(SummaryRowsScript("99999999999999999999999999999999.99"));
  const std::string previous = SummaryFileOfARun(SummaryRowsScript("13461.25"));
  EXPECT_EQ(std::count(unreadable.begin(), unreadable.end(), '\n'), 2);
  EXPECT_EQ(unreadable, previous);
  EXPECT_NE(unreadable.find("13461"), std::string::npos);
}

// The driver's own trace shows the attributes it was given: a timeout does not
// change what the server sees, and only the slow test waits for one.
TEST(SqlServerRunTest, EveryStatementOfTheRunCarriesTheCommandTimeout) {
  const LoopbackServer server("");
  E2eProject project;
  const std::filesystem::path trace = project.root() / "freetds.trace";
  UseServerProject(project, server, "  1\r\n", {{"TDSDUMP", trace.string()}});
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.err, "");
  ASSERT_NE(project.SchedulerRecord(), "");

  // "SQLSetStmtAttr(<statement>, 0, 0x1e, 0)": SQL_ATTR_QUERY_TIMEOUT, 30.
  const std::regex setTimeout(R"(SQLSetStmtAttr\((0x[0-9a-f]+), 0, 0x1e, 0\))");
  // The driver manager hands a statement to FreeTDS through its wide call.
  const std::regex execute(R"(SQLExecDirectW?\((0x[0-9a-f]+), )");
  std::set<std::string> withTimeout;
  int executed = 0;
  std::istringstream lines(ReadFile(trace));
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, setTimeout)) {
      withTimeout.insert(match[1]);
    } else if (std::regex_search(line, match, execute)) {
      ++executed;
      EXPECT_TRUE(withTimeout.contains(match[1])) << line;
    } else if (line.find("SQLFreeHandle(3, ") != std::string::npos) {
      withTimeout.clear();  // a later statement may get the same address
    }
  }
  EXPECT_EQ(executed, static_cast<int>(server.Batches().size()) + 1);  // and the flags' call
}

TEST(SqlServerRunTest, AConnectionStringTooLongShowsItsReasonOnceThenTheFailure) {
  E2eProject project;
  project.WriteSettings(kDemoSettings);
  project.InstallRecordingScheduler();
  const std::string server(500, 's');
  project.WriteRegistry(project.InstallDir().string(), server);
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.err, testing::MatchesRegex(
                              "schedconv: The database connection string would be longer than "
                              "511 characters \\([0-9]+\\); the project directory or the database "
                              "name is too long\\.\n"
                              "schedconv: Failed to open database connection\n"));
  EXPECT_EQ(project.SchedulerRecord(), "");
}

}  // namespace
}  // namespace schedconv::test
