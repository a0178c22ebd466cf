// The project database held by another writer for the whole run. The engine
// waits for the lock before the first statement fails, so this test takes that
// long; its outcome does not depend on how long that is, as the lock is held
// until the run has ended. check waits as long.
#include <gtest/gtest.h>

#include <filesystem>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

TEST(LockedDatabaseTest, AnotherWritersLockEndsTheRunWithTheReportAndChangesNothing) {
  E2eProject project;
  UseStepProject(project);
  const HandedOffFiles earlier = RunCompleteHandOff(project, 0);
  const std::vector<std::string> flags = AreaFlags(project);
  const std::string summaryTable = project.SummaryTableDump();

  const std::filesystem::path log = project.root() / "schedconv.log";
  project.AddEnvironment({{"SCHEDCONV_LOG", log.string()}});
  ProcessResult result;
  {
    const ExclusiveLock lock(project.Database());
    result = project.RunMode(0);
  }
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err.rfind("Error:\nCode = ", 0), 0U) << result.err;
  EXPECT_EQ(Occurrences(result.err, "Error:\n"), 1U) << result.err;
  EXPECT_NE(result.err.find("database is locked"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\n\nQuery:UPDATE G SET scharea = 0"), std::string::npos) << result.err;
  EXPECT_EQ(project.SchedulerRecord(), "");
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
  EXPECT_EQ(AreaFlags(project), flags);
  EXPECT_EQ(project.SummaryTableDump(), summaryTable);
  // The open met the lock and left it to the first statement, which waited
  // for it and failed with the engine's word for it.
  EXPECT_TRUE(EventsInOrder(
      LogEvents(ReadFile(log)),
      {"connection to the database file *: opened in * ms; *",
       "statement reset area flags: failed after * ms; its report:",
       "report: Description = database is locked*", "result 0: the run ended early"}));
  // The log says what the report comes to (SQLite's library tells a lock
  // apart; the ODBC driver's report is not read for it).
  EXPECT_EQ(ReadFile(log).find("database: the statement failed because another program holds it "
                               "locked, for longer than the 30 seconds the converter waits\n") !=
                std::string::npos,
            !ThroughOdbcDriver())
      << ReadFile(log);
}

// check reads the tables with the converter's connection, which waits as
// long for the lock; then it says that the database is locked.
TEST(LockedDatabaseTest, CheckSaysTheDatabaseIsLocked) {
  const E2eProject project;
  UseStepProject(project);
  ProcessResult result;
  {
    const ExclusiveLock lock(project.Database());
    result = RunProcess(SCHEDCONV_INSPECT_BINARY, {"check", project.dir().string()},
                        project.Environment());
  }
  EXPECT_EQ(result.exitCode, 1) << result.out;
  const std::string finding =
      ThroughOdbcDriver() ? "error   database: its tables cannot be listed\n"
                          : "error   database: its tables cannot be listed: another program holds "
                            "it locked, for longer than the 30 seconds the converter waits\n";
  EXPECT_NE(result.out.find(finding), std::string::npos) << result.out;
}

}  // namespace
}  // namespace schedconv::test
