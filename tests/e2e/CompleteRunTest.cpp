// Complete hand-offs on the demo estimate, compared byte for byte with the
// files kept under expected/.
#include <gtest/gtest.h>

#include "E2eProject.h"

namespace schedconv::test {
namespace {

struct ModeCase {
  // This number heads the argument the program is given and also ends the test's name, so it must
  // differ between cases.
  int mode;
  const char* expected;  // folder under expected/
};

class CompleteRunTest : public ::testing::TestWithParam<ModeCase> {
 protected:
  // Takes the result of a run that has already ended and checks with EXPECT throughout, so that
  // one wrong file does not hide the state of the others. Reports.sum is held against the expected
  // folder, and PRJ1.sum against Reports.sum, as the two must be the same bytes.
  static void ExpectCompleteHandOff(const E2eProject& project, const ProcessResult& result,
                                    const std::string& folder) {
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(project.Read("Reports.sum"), ExpectedFile(folder + "/Reports.sum"));
    EXPECT_EQ(project.Read("PRJ1.sum"), project.Read("Reports.sum"));
    EXPECT_EQ(project.Read("PRJ1.ZUN"), ExpectedFile(folder + "/PRJ1.ZUN"));
    EXPECT_EQ(project.SummaryTableDump(), ExpectedFile(folder + "/SUMSPN.txt"));
    const std::string target = (project.dir() / "PRJ1").string();
    // The recording scheduler writes the count of its arguments, then each argument on its own
    // line. A path split at its blanks would raise the 1 and spread over several lines.
    EXPECT_EQ(project.SchedulerRecord(), "1\n" + target + "\n");
    // The scheduler found both files complete when it started.
    EXPECT_EQ(ReadFile(project.SchedulerSaw("PRJ1.ZUN")), project.Read("PRJ1.ZUN"));
    // The scheduler took this copy while it ran, so a PRJ1.sum completed only after the start
    // would differ here even if the final file is right.
    EXPECT_EQ(ReadFile(project.SchedulerSaw("PRJ1.sum")), project.Read("Reports.sum"));
  }
};

TEST_P(CompleteRunTest, WritesEveryFileAndStartsTheScheduler) {
  const E2eProject project;
  project.UseDemoProject();
  ExpectCompleteHandOff(project, project.RunMode(GetParam().mode), GetParam().expected);
}

TEST_P(CompleteRunTest, SecondRunOverTheSameProjectGivesTheSameFiles) {
  const E2eProject project;
  project.UseDemoProject();
  ASSERT_EQ(project.RunMode(GetParam().mode).err, "");
  // Gives PRJ1.sum a content no run writes, so that a second run which left an existing copy alone
  // would fail. Rows of the first run still standing in SUMSPN would likewise show up in the table
  // dump.
  WriteFile(project.dir() / "PRJ1.sum", "stale copy\r\n");
  ExpectCompleteHandOff(project, project.RunMode(GetParam().mode), GetParam().expected);
}

TEST_P(CompleteRunTest, BlanksInTheProjectDirectoryReachTheSchedulerAsOneArgument) {
  const E2eProject project("My Estimates/Projects/Pump Station 2");
  project.UseDemoProject();
  ExpectCompleteHandOff(project, project.RunMode(GetParam().mode), GetParam().expected);
}

// Project directories may hold every character their file system allows:
// SQLite's library opens the database whatever the path holds.
TEST_P(CompleteRunTest, BracesQuotesAndBlanksInTheProjectDirectory) {
  const E2eProject project("Est {a} it's/Projects/P {1}}{");
  project.UseDemoProject();
  ExpectCompleteHandOff(project, project.RunMode(GetParam().mode), GetParam().expected);
}

// A semicolon too; only the SQLite ODBC driver, chosen by the setting, cannot
// be given such a path, and the run says so before it ends.
TEST_P(CompleteRunTest, ASemicolonInTheProjectDirectory) {
  const E2eProject project("Est {a}; it's/Projects/P;{1}");
  project.UseDemoProject();
  const ProcessResult result = project.RunMode(GetParam().mode);
  if (!ThroughOdbcDriver()) {
    ExpectCompleteHandOff(project, result, GetParam().expected);
    return;
  }
  // A run that cannot open its database still ends with exit code 0, so the error text is what
  // tells it from a good one.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "schedconv: The SQLite ODBC driver cannot open " +
                            project.Database().string() +
                            ": its connection string cannot carry a path that holds a semicolon "
                            "or begins with a brace.\nschedconv: Failed to open database "
                            "connection\n");
  EXPECT_FALSE(project.Exists("Reports.sum"));
  EXPECT_EQ(project.SchedulerRecord(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, CompleteRunTest,
                         ::testing::Values(ModeCase{0, "mode0"}, ModeCase{1, "mode1"}),
                         [](const auto& param) {
                           // The outer param is GoogleTest's description of the case and the inner
                           // one the ModeCase itself; the names come out as Mode0 and Mode1.
                           return "Mode" + std::to_string(param.param.mode);
                         });

// Each expected row reads area, eligible, flag, count. "  1   |1|1|9" is nine eligible items of a
// selected area, flagged 1; "  2   |1|0|9" is nine of an area not selected, flagged 0; the rows
// with 0 and NULL are the ineligible items, whose flag stays null in selected areas too.
TEST(CompleteRunFlagsTest, SelectedAreasAreFlaggedAndIneligibleItemsKeepTheirFlag) {
  const E2eProject project;
  project.UseDemoProject();
  ASSERT_EQ(project.RunMode(0).err, "");
  // Areas 1 and 3 are selected; items with acttyp 0 or 95 are not eligible.
  EXPECT_EQ(QuerySqlite(project.Database(),
                        "SELECT substr(QSum.ORIGIN, 4, 6), G.acttyp BETWEEN 1 AND 90, "
                        "IFNULL(G.scharea, 'NULL'), COUNT(*) FROM G JOIN QSum ON "
                        "G.ceseq = QSum.ceseq GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"),
            (std::vector<std::string>{"  1   |0|NULL|1", "  1   |1|1|9", "  2   |0|NULL|1",
                                      "  2   |1|0|9", "  3   |0|NULL|1", "  3   |1|1|9"}));
}

TEST(CompleteRunFlagsTest, BaseNameLongerThanFourCharactersIsCutToFour) {
  const E2eProject project;
  project.UseDemoProject();
  // Replaces the settings UseDemoProject has just written, so it must come after that call.
  // PRJ1XYZ has to be cut back to PRJ1 for the file name and the scheduler's path below to match.
  project.WriteSettings(ReplaceAll(kDemoSettings, "PRJ1", "PRJ1XYZ"));
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(project.Read("PRJ1.ZUN"), ExpectedFile("mode0/PRJ1.ZUN"));
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
}

}  // namespace
}  // namespace schedconv::test
