// A statement or query that fails at each step of the area flagging and the
// summary build, injected with SQLite triggers that refuse one step's rows:
// the run ends there, shows the kept error report once, exits with 0, and the
// files an earlier complete run handed to the scheduler stay as they were.
#include <gtest/gtest.h>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

struct StepFault {
  std::string name;
  std::string injection;  // SQL run on the database after the complete run
  std::string reason;     // what the database said, as the report shows it
  std::string query;      // the start of the failing statement, after "Query:"
  bool emptiesSummary;    // the run got as far as creating Reports.sum
  bool general = false;   // the settings ask for the general summary
};

std::string Trigger(const std::string& event, const std::string& condition,
                    const std::string& message) {
  return "CREATE TRIGGER refuse " + event + " WHEN " + condition + " BEGIN SELECT RAISE(ABORT, '" +
         message + "'); END;";
}

std::string RefuseStep(int step) {
  return Trigger("BEFORE INSERT ON SUMSPN", "NEW.noitem = " + std::to_string(step),
                 "refused at step " + std::to_string(step));
}

StepFault InsertStepFault(const std::string& name, int step, const std::string& query) {
  return {name, RefuseStep(step), "refused at step " + std::to_string(step), query, true};
}

// The statements' beginnings, as far as a report of 499 characters shows them.
const std::string kInsertJobLines =
    "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, npct05, "
    "npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) SELECT J.";
const std::string kInsertItems =
    "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, npct05, "
    "npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) SELECT G.";

std::vector<StepFault> StepFaults() {
  return {
      {"ResetOfTheAreaFlags",
       Trigger("BEFORE UPDATE OF scharea ON G", "NEW.scharea = 0", "refused the reset"),
       "refused the reset",
       "UPDATE G SET scharea = 0 WHERE CAST(acttyp AS NUMERIC) BETWEEN 1 AND 90 AND scharea IS NOT "
       "0",
       false},
      {"FlaggingOfTheSelectedAreas",
       Trigger("BEFORE UPDATE OF scharea ON G", "NEW.scharea = 1", "refused the flags"),
       "refused the flags",
       "UPDATE G SET scharea = 1 WHERE CAST(acttyp AS NUMERIC) BETWEEN 1 AND 90 AND scharea IS NOT "
       "1",
       false},
      // The refused DELETE is taken for a missing table; the CREATE then fails.
      {"EmptyingOfTheSummaryTable",
       Trigger("BEFORE DELETE ON SUMSPN", "1", "refused to empty SUMSPN"),
       "table SUMSPN already exists",
       "CREATE TABLE SUMSPN (acttyp INTEGER, actsrt INTEGER,  actcoa INTEGER, noitem INTEGER, ",
       true},
      {"SeedRow", Trigger("BEFORE INSERT ON SUMSPN", "NEW.actsrt = 9000", "refused the seed row"),
       "refused the seed row",
       "INSERT INTO SUMSPN(acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, "
       "npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) "
       "VALUES ( 0, 9000, 120,",
       true},
      InsertStepFault("Step3ItemsNotFlagged", 3,
                      "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, \nnpct01"),
      InsertStepFault("Step4ItemsFlagged", 4,
                      "INSERT INTO SUMSPN(acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, "
                      "npct04, npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, "
                      "lhours, mcost, lcost)  SELECT G.acttyp, G.actseq,"),
      InsertStepFault("Step5JobLinesOfUnflaggedSequences", 5, kInsertJobLines + "acttyp, J.actsrt"),
      InsertStepFault("Step6JobLinesOfFlaggedSequences", 6, kInsertJobLines + "acttyp, J.actseq"),
      InsertStepFault("Step7UnflaggedItemsWithJobLines", 7, kInsertItems + "acttyp, G.actsrt"),
      InsertStepFault("Step8FlaggedItemsWithJobLines", 8, kInsertItems + "acttyp, G.actseq"),
      InsertStepFault("Step9JobLinesOfUnflaggedItems", 9, kInsertJobLines + "acttyp, J.actsrt"),
      InsertStepFault("Step10JobLinesOfFlaggedItems", 10, kInsertJobLines + "acttyp, J.actseq"),
      InsertStepFault("Step11JobLinesOfNoItem", 11, kInsertJobLines + "acttyp, J.actsrt"),
      {"GeneralSummary", Trigger("BEFORE UPDATE ON SUMSPN", "1", "refused the general summary"),
       "refused the general summary",
       "UPDATE SUMSPN\n SET noitem = 1,\n npct01 = ((30+(actcoa/100))*10000)+1000,", true, true},
      // (every value is selected in a form whose text reads back as the
      // library reads it where the connection hands values over as text)
      {"CalendarQuery", "ALTER TABLE G RENAME COLUMN daypwk TO days;", "no such column",
       ThroughOdbcDriver() ? "SELECT CAST(daypwk AS INTEGER) AS daypwk," : "SELECT daypwk,shifts,",
       true},
      {"TitleQuery", "DROP TABLE C;", "no such table: C",
       "SELECT CAST(descr AS TEXT) AS descr FROM C WHERE origin = 'TITLE';", true},
  };
}

class SummaryStepFaultTest : public ::testing::TestWithParam<StepFault> {};

TEST(SummaryStepFixtureTest, EveryInsertStepAddsRowsOfItsOwn) {
  const E2eProject project;
  UseStepProject(project);
  RunCompleteHandOff(project, 0);
  EXPECT_EQ(QuerySqlite(project.Database(),
                        "SELECT noitem, actsrt, COUNT(*) FROM SUMSPN GROUP BY 1, 2 ORDER BY 1"),
            (std::vector<std::string>{"0|9000|1", "3|1000|1", "4|510|1", "5|2000|1", "6|510|1",
                                      "7|1020|1", "8|530|1", "9|2020|1", "10|530|1", "11|2040|1"}));
  EXPECT_EQ(AreaFlags(project), (std::vector<std::string>{"0|2", "1|2"}));
}

TEST_P(SummaryStepFaultTest, EndsTheRunWithTheReportShownOnceAndKeepsTheEarlierHandOff) {
  const StepFault& fault = GetParam();
  const E2eProject project;
  UseStepProject(project);
  if (fault.general) {
    project.WriteSettings(ReplaceAll(kDemoSettings, "Detail", "General"));
  }
  const HandedOffFiles earlier = RunCompleteHandOff(project, 0);
  const std::string earlierSummary = project.Read("Reports.sum");
  project.ModifyDatabase(fault.injection);

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  const std::string& report = result.err;
  EXPECT_EQ(report.rfind("Error:\nCode = ", 0), 0U) << report;
  EXPECT_EQ(Occurrences(report, "Error:\n"), 1U) << report;
  EXPECT_NE(report.find(fault.reason), std::string::npos) << report;
  EXPECT_NE(report.find("\n\nQuery:" + fault.query), std::string::npos) << report;
  EXPECT_LE(report.size(), 500U) << "the report is at most 499 characters and its line end";

  EXPECT_EQ(project.SchedulerRecord(), "") << "the scheduler started after a failure";
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier) << "the earlier hand-off was changed";
  EXPECT_EQ(project.Read("Reports.sum"), fault.emptiesSummary ? "" : earlierSummary);
}

INSTANTIATE_TEST_SUITE_P(Steps, SummaryStepFaultTest, ::testing::ValuesIn(StepFaults()),
                         [](const auto& testCase) { return testCase.param.name; });

// A long statement's report is cut at 499 characters: the driver's words and
// the start of the statement, terminated, nothing beyond.
TEST(SummaryStepReportTest, AReportOfALongStatementIsCutAt499Characters) {
  const E2eProject project;
  UseStepProject(project);
  RunCompleteHandOff(project, 0);
  project.ModifyDatabase(RefuseStep(11));
  const ProcessResult result = project.RunMode(0);
  ASSERT_EQ(result.err.size(), 500U) << result.err;
  EXPECT_EQ(result.err.back(), '\n');
  const std::string report = result.err.substr(0, 499);
  EXPECT_EQ(report.find('\0'), std::string::npos);
  const std::size_t query = report.find("\n\nQuery:");
  ASSERT_NE(query, std::string::npos);
  const std::string shown = report.substr(query + 8);
  // What is shown of step 11 is the start of its statement and no more.
  const std::string step11 =
      "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, "
      "npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) "
      "SELECT J.acttyp, J.actsrt, J.actcoa, J.noitem, J.npct01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
      "0.0, QSum.mcost ,0.0 FROM J,QSum WHERE QSum.ceseq = J.ceseq AND (J.ceseq NOT IN (SELECT "
      "G.ceseq FROM G)) AND (J.actseq NOT IN (SELECT G.actseq FROM G))";
  EXPECT_LT(shown.size(), step11.size());
  EXPECT_EQ(shown, step11.substr(0, shown.size()));
}

// Under mode 1 the job lines are left out: a refusal of a job-line step never
// fires and the hand-off completes.
TEST(SummaryStepModeTest, JobLineStepsDoNotRunUnderMode1) {
  const E2eProject project;
  UseStepProject(project);
  RunCompleteHandOff(project, 1);
  for (const int step : {5, 6, 9, 10, 11}) {
    project.ModifyDatabase("DROP TRIGGER IF EXISTS refuse; " + RefuseStep(step));
    const ProcessResult result = project.RunMode(1);
    EXPECT_EQ(result.err, "") << "step " << step;
    EXPECT_NE(project.SchedulerRecord(), "") << "step " << step;
    ForgetSchedulerRun(project);
  }
}

// A failed flagging leaves every eligible item at 0; a failed reset leaves the
// flags of the earlier run.
TEST(AreaFlagFaultTest, FailedFlaggingLeavesEveryEligibleItemAt0) {
  const E2eProject project;
  UseStepProject(project);
  RunCompleteHandOff(project, 0);
  project.ModifyDatabase(
      Trigger("BEFORE UPDATE OF scharea ON G", "NEW.scharea = 1", "refused the flags"));
  EXPECT_EQ(project.RunMode(0).exitCode, 0);
  EXPECT_EQ(AreaFlags(project), (std::vector<std::string>{"0|4"}));
}

TEST(AreaFlagFaultTest, FailedResetLeavesTheFlagsOfTheEarlierRun) {
  const E2eProject project;
  UseStepProject(project);
  RunCompleteHandOff(project, 0);
  project.ModifyDatabase(
      Trigger("BEFORE UPDATE OF scharea ON G", "NEW.scharea = 0", "refused the reset"));
  EXPECT_EQ(project.RunMode(0).exitCode, 0);
  EXPECT_EQ(AreaFlags(project), (std::vector<std::string>{"0|2", "1|2"}));
}

}  // namespace
}  // namespace schedconv::test
