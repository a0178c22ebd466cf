#include "summary/SummaryTable.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EstimateDatabase.h"
#include "db/CScheduleRecordset.h"
#include "summary/SummaryStatements.h"

namespace schedconv {
namespace {

using test::EstimateDatabase;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

// Fixture rows whose values derive from ceseq (c), so that every column of a
// summary row shows where it came from.
//   G: acttyp 10, actsrt 100 + c, actcoa 50 + c, noitem c, npctk = 100 c + k
//   QSum: hours c + 0.5, mcost 10 c + 0.25, lcost 100 c + 0.75
//   J: acttyp 20, actsrt given, actcoa 70 + c, noitem 2, npct01 9000 + c
std::string G(const std::string& ceseq, const std::string& flag, const std::string& actseq) {
  // Each value brings its own leading comma, so the list can follow noitem directly: ceseq 3 gives
  // ", 301, 302" up to ", 312". NULL is tested first because std::stoi would throw on it.
  std::string npct;
  for (int k = 1; k <= 12; ++k) {
    npct +=
        ", " + (ceseq == "NULL" ? std::string("0") : std::to_string(std::stoi(ceseq) * 100 + k));
  }
  // In SQL 100 + NULL is NULL, so the derived columns count from 0 instead: actsrt is 100, actcoa
  // 50, and only ceseq itself is NULL.
  const std::string c = ceseq == "NULL" ? "0" : ceseq;
  return "INSERT INTO G(ceseq, acttyp, actsrt, actseq, actcoa, noitem, npct01, npct02, npct03, "
         "npct04, npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, scharea) "
         "VALUES (" +
         ceseq + ", 10, 100 + " + c + ", " + actseq + ", 50 + " + c + ", " + c + npct + ", " +
         flag + ");";
}

std::string Q(int c) {
  return "INSERT INTO QSum(ceseq, hours, mcost, lcost) VALUES (" + std::to_string(c) + ", " +
         std::to_string(c) + " + 0.5, 10 * " + std::to_string(c) + " + 0.25, 100 * " +
         std::to_string(c) + " + 0.75);";
}

std::string J(const std::string& ceseq, const std::string& actseq, int actsrt) {
  const std::string c = ceseq == "NULL" ? "0" : ceseq;
  return "INSERT INTO J(ceseq, actseq, acttyp, actsrt, actcoa, noitem, npct01) VALUES (" + ceseq +
         ", " + actseq + ", 20, " + std::to_string(actsrt) + ", 70 + " + c + ", 2, 9000 + " + c +
         ");";
}

// Writes a number as SQLite shows a REAL. std::to_string gives six decimals, so 10.250000 is cut
// to 10.25, while 2.000000 is cut to "2." and gets one zero back. Zeros before the decimal point
// stay.
std::string Real(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  return text.back() == '.' ? text + "0" : text;
}

// The summary row of item c sorted by `sortKey`; its mcost only when
// `withMcost`.
std::string ItemRow(int c, int sortKey, bool withMcost = true) {
  std::string row =
      "10|" + std::to_string(sortKey) + "|" + std::to_string(50 + c) + "|" + std::to_string(c);
  for (int k = 1; k <= 12; ++k) {
    row += std::string("|") + std::to_string(c * 100 + k);
  }
  // An item with job lines of its own is expected with mcost 0.0, even under the mode flags that
  // leave those job lines out.
  return row + "|" + Real(c + 0.5) + "|" + (withMcost ? Real(10 * c + 0.25) : "0.0") + "|" +
         Real(100 * c + 0.75);
}

// The summary row of a job line of item c sorted by `sortKey`.
std::string JobRow(int c, int sortKey) {
  // The mcost comes from QSum, so a job line needs a Q row for its ceseq. JobRow(5, 555) reads
  // 20|555|75|2|9005, then eleven zeros, then 0.0|50.25|0.0.
  return "20|" + std::to_string(sortKey) + "|" + std::to_string(70 + c) + "|2|" +
         std::to_string(9000 + c) + "|0|0|0|0|0|0|0|0|0|0|0|0.0|" + Real(10 * c + 0.25) + "|0.0";
}

// A successful build leaves this row even when nothing else is selected, and it is already there
// when the first query on J runs.
const std::string kSeedRow = "0|9000|120|0|0|0|0|0|0|0|0|0|0|0|0|0|0.0|0.0|0.0";

struct BuildCase {
  const char* name;
  std::string fixture;
  std::vector<std::string> withJobLines;     // mode flag 1, seed row aside
  std::vector<std::string> withoutJobLines;  // any other mode flag
};

// Items with flag 0 or 2 are expected under their actsrt, items with flag 1 under their actseq:
// item 1 with actseq 201 sorts by 101 or by 201. Job lines follow the flag of the item they belong
// to or share an actseq with, so J("5", "300", 555) sorts by 555 beside a flag 0 item and by 300
// beside a flag 1 item. With no such item, the job line keeps its actsrt.
std::vector<BuildCase> BuildCases() {
  // The NULL cases expect what SQL's NOT IN gives: against a list holding a NULL it is never true,
  // so one NULL ceseq in J removes unrelated items too. With the NULL in G instead, J holds none,
  // so item 1 still appears and only the job lines vanish.
  return {
      {"step 3: flag 0, not in J", G("1", "0", "201") + Q(1), {ItemRow(1, 101)}, {ItemRow(1, 101)}},
      {"step 3: flag 2, not in J", G("2", "2", "202") + Q(2), {ItemRow(2, 102)}, {ItemRow(2, 102)}},
      {"step 4: flag 1, not in J, by actseq",
       G("3", "1", "203") + Q(3),
       {ItemRow(3, 203)},
       {ItemRow(3, 203)}},
      {"step 5: job line of no item, actseq of a flag 0 item",
       G("1", "0", "300") + Q(1) + J("5", "300", 555) + Q(5),
       {ItemRow(1, 101), JobRow(5, 555)},
       {ItemRow(1, 101)}},
      {"step 6: job line of no item, actseq of a flag 1 item",
       G("1", "1", "300") + Q(1) + J("5", "300", 555) + Q(5),
       {ItemRow(1, 300), JobRow(5, 300)},
       {ItemRow(1, 300)}},
      {"steps 7 and 9: flag 0 item with job lines",
       G("1", "0", "201") + Q(1) + J("1", "400", 555) + J("1", "401", 556),
       {ItemRow(1, 101, false), JobRow(1, 555), JobRow(1, 556)},
       {ItemRow(1, 101, false)}},
      {"steps 8 and 10: flag 1 item with job lines",
       G("1", "1", "201") + Q(1) + J("1", "400", 555),
       {ItemRow(1, 201, false), JobRow(1, 400)},
       {ItemRow(1, 201, false)}},
      {"step 11: job line of no item, actseq of no item",
       G("1", "0", "201") + Q(1) + J("7", "999", 557) + Q(7),
       {ItemRow(1, 101), JobRow(7, 557)},
       {ItemRow(1, 101)}},
      {"flags 3 and NULL add nothing, nor do their job lines",
       G("1", "3", "201") + G("2", "NULL", "202") + Q(1) + Q(2) + J("1", "400", 555) +
           J("2", "401", 556),
       {},
       {}},
      {"items without cost sums add nothing, nor do their job lines",
       G("1", "0", "201") + G("2", "1", "202") + J("1", "400", 555) + J("2", "401", 556),
       {},
       {}},
      {"a job line tied by actseq only to a flag 3 item adds nothing",
       G("1", "3", "300") + Q(1) + J("5", "300", 555) + Q(5),
       {},
       {}},
      {"a NULL ceseq in J hides every item from steps 3, 4, 7 and 8",
       G("1", "0", "201") + G("2", "1", "202") + Q(1) + Q(2) + J("NULL", "300", 555),
       {},
       {}},
      {"a NULL ceseq in G hides job lines of no item from steps 5, 6 and 11",
       G("NULL", "0", "300") + G("1", "0", "300") + Q(1) + J("5", "300", 555) + Q(5) +
           J("6", "999", 556) + Q(6),
       {ItemRow(1, 101)},
       {ItemRow(1, 101)}},
      {"a NULL actseq in G hides job lines from step 11",
       G("1", "0", "NULL") + Q(1) + J("7", "999", 557) + Q(7),
       {ItemRow(1, 101)},
       {ItemRow(1, 101)}},
      {"an item with two cost sum rows gives two rows",
       G("1", "0", "201") + Q(1) + Q(1),
       {ItemRow(1, 101), ItemRow(1, 101)},
       {ItemRow(1, 101), ItemRow(1, 101)}},
  };
}

std::vector<std::string> WithSeedRow(std::vector<std::string> rows) {
  rows.push_back(kSeedRow);
  return rows;
}

TEST(BuildSummaryTable, EachStepSelectsItsRowsUnderEachModeFlag) {
  for (const BuildCase& c : BuildCases()) {
    SCOPED_TRACE(c.name);
    // Each case has its own database, but its three builds share it, so the later ones also show
    // that the job rows of mode flag 1 have been cleared away.
    EstimateDatabase db(c.fixture);
    ASSERT_EQ(BuildSummaryTable(db.Handler(), 1), 1);
    EXPECT_THAT(db.SummaryRows(), UnorderedElementsAreArray(WithSeedRow(c.withJobLines)));
    for (const int modeFlag : {0, 2}) {
      ASSERT_EQ(BuildSummaryTable(db.Handler(), modeFlag), 1);
      EXPECT_THAT(db.SummaryRows(), UnorderedElementsAreArray(WithSeedRow(c.withoutJobLines)))
          << "mode flag " << modeFlag;
    }
  }
}

TEST(BuildSummaryTable, CreatesAMissingTableWithTheSummaryColumns) {
  EstimateDatabase db;
  ASSERT_EQ(BuildSummaryTable(db.Handler(), 1), 1);
  std::vector<std::string> columns;
  for (const char* name : {"acttyp", "actsrt", "actcoa", "noitem"}) {
    columns.push_back(std::string(name) + "|INTEGER");
  }
  for (int k = 1; k <= 12; ++k) {
    columns.push_back((k < 10 ? "npct0" : "npct1") + std::to_string(k % 10) + "|INTEGER");
  }
  for (const char* name : {"lhours", "mcost", "lcost"}) {
    columns.push_back(std::string(name) + "|FLOAT");
  }
  EXPECT_EQ(db.Query("SELECT name, type FROM pragma_table_info('SUMSPN') ORDER BY cid"), columns);
  EXPECT_THAT(db.SummaryRows(), ElementsAre(kSeedRow));
}

TEST(BuildSummaryTable, EmptiesAnExistingTableWithoutRecreatingIt) {
  // A column of its own shows that the table is the same one afterwards.
  EstimateDatabase db(
      "CREATE TABLE SUMSPN (acttyp INTEGER, actsrt INTEGER, actcoa INTEGER, noitem INTEGER, "
      "npct01 INTEGER, npct02 INTEGER, npct03 INTEGER, npct04 INTEGER, npct05 INTEGER, "
      "npct06 INTEGER, npct07 INTEGER, npct08 INTEGER, npct09 INTEGER, npct10 INTEGER, "
      "npct11 INTEGER, npct12 INTEGER, lhours FLOAT, mcost FLOAT, lcost FLOAT, "
      "note TEXT DEFAULT 'kept');"
      "INSERT INTO SUMSPN(acttyp, actsrt, note) VALUES (5, 5, 'stale'), (6, 6, 'stale');" +
      G("1", "0", "201") + Q(1));
  ASSERT_EQ(BuildSummaryTable(db.Handler(), 0), 1);
  // A note reading kept came from the column default, so the build has to name its columns: SQLite
  // refuses 19 bare values for a table of 20. The stale rows must be gone.
  EXPECT_THAT(db.Query("SELECT actsrt, note FROM SUMSPN ORDER BY actsrt"),
              ElementsAre("101|kept", "9000|kept"));
}

TEST(BuildSummaryTable, AMissingJobLineTableEndsTheBuildAfterTheSeedRow) {
  EstimateDatabase db("DROP TABLE J;" + G("1", "0", "201") + Q(1));
  // Item 1 would come in through step 3; its absence shows that the build stopped at the first
  // statement needing J.
  EXPECT_EQ(BuildSummaryTable(db.Handler(), 1), 0);
  EXPECT_THAT(db.SummaryRows(), ElementsAre(kSeedRow));
  EXPECT_THAT(db.Handler().Database().ReportText(), ::testing::HasSubstr("Query:INSERT INTO"));
}

TEST(BuildSummaryTable, AFailingStepRunsNoLaterStatement) {
  // Step 4's row is refused; steps 3 and 7 would each add a row.
  EstimateDatabase db(G("1", "0", "201") + Q(1) + G("2", "1", "777") + Q(2) + G("3", "0", "203") +
                      Q(3) + J("3", "400", 555));
  // This build creates SUMSPN, without which the trigger could not be created. The next build
  // empties the table without dropping it, so the trigger stays in force.
  ASSERT_EQ(BuildSummaryTable(db.Handler(), 1), 1);
  db.Run(
      "CREATE TRIGGER refuse BEFORE INSERT ON SUMSPN WHEN NEW.actsrt = 777 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_EQ(BuildSummaryTable(db.Handler(), 1), 0);
  // ABORT undoes only the refused statement, so the seed row and item 1 from step 3 remain. Item 3
  // has a job line and would follow in step 7, but is never reached.
  EXPECT_THAT(db.SummaryRows(), UnorderedElementsAreArray({kSeedRow, ItemRow(1, 101)}));
}

TEST(BuildSummaryTable, ADeleteThatFailsOnAnExistingTableFailsTheBuild) {
  // A view cannot be emptied, and the table cannot be created beside it.
  EstimateDatabase db("CREATE VIEW SUMSPN AS SELECT * FROM G;");
  EXPECT_EQ(BuildSummaryTable(db.Handler(), 1), 0);
}

const std::string kRowsInTheirOrder = "SELECT * FROM SUMSPN ORDER BY rowid";

// What `query` reads of SUMSPN after steps 1 to 11 ran as they are written,
// every step, on a copy of the project's file made now, after `before`.
std::vector<std::string> RowsOfTheStatementsAsTheyAre(const EstimateDatabase& db,
                                                      const std::string& name,
                                                      const std::string& query,
                                                      const std::string& before = "") {
  const std::filesystem::path copy = db.Directory() / name;
  std::filesystem::copy_file(db.File(), copy);
  std::string sql = before + statements::kCreateSummaryTable + statements::kInsertSeedRow + ";";
  for (const statements::SummaryInsert& insert : statements::kSummaryInserts) {
    sql += std::string(insert.sql) + ";";
  }
  test::RunSqlite(copy, sql);
  return test::QuerySqlite(copy, query);
}

// Items and job lines with several cost sums rows, their costs in no order:
// the rows the steps give for them come in the order that the statements
// run as they are on the project's own tables give them (SQLite orders them
// by the automatic index it builds on QSum, whose columns are the costs the
// step reads), and the project's file keeps its schema.
TEST(BuildSummaryTable, RowsOfSeveralCostSumsOfOneKeyComeInTheOrderOfTheStatementsAsTheyAre) {
  const std::string fixture =
      "INSERT INTO G(ceseq, acttyp, actsrt, actseq, actcoa, noitem, scharea) VALUES "
      "(1, 10, 1, 201, 1, 1, 0), (2, 10, 1, 202, 1, 1, 0), (3, 10, 2, 203, 1, 1, 1);"
      "INSERT INTO QSum(ceseq, hours, mcost, lcost) VALUES (1, 9.5, 3, 1), (1, 3.5, 2, 2), "
      "(1, 6.5, 1, 3), (2, 1.5, 9, 9), (2, 1.5, 8, 8), (3, 7, 7, 7), (3, 2, 2, 2), (9, 0, 5, 0), "
      "(9, 0, 1, 0), (9, 0, 3, 0);"
      "INSERT INTO J(ceseq, actseq, acttyp, actsrt, actcoa, noitem, npct01) VALUES "
      "(1, 201, 20, 5, 1, 2, 1), (9, 203, 20, 6, 1, 2, 1);";
  EstimateDatabase db(fixture);
  const std::string rowsInTheirOrder =
      "SELECT acttyp, actsrt, lhours, mcost, lcost FROM SUMSPN ORDER BY rowid";
  // The statements as they are, on copies of the file made before the
  // build, the second with an index on the item key alone.
  const std::vector<std::string> asTheyAre =
      RowsOfTheStatementsAsTheyAre(db, "as-they-are.sqlite", rowsInTheirOrder);
  const std::vector<std::string> keyIndex = RowsOfTheStatementsAsTheyAre(
      db, "key-index.sqlite", rowsInTheirOrder, "CREATE INDEX QSumKey ON QSum (ceseq);");
  const std::vector<std::string> schema =
      db.Query("SELECT type, name, tbl_name FROM sqlite_master ORDER BY name");

  ASSERT_EQ(BuildSummaryTable(db.Handler(), kModeFlagWithJobLines), 1);
  EXPECT_EQ(db.Query(rowsInTheirOrder), asTheyAre);
  EXPECT_EQ(asTheyAre.size(), 14U);  // the seed row and 13 of the steps
  EXPECT_NE(keyIndex, asTheyAre) << "an index on the key alone orders such rows otherwise";
  EXPECT_THAT(db.Query("SELECT type, name, tbl_name FROM sqlite_master ORDER BY name"),
              ::testing::IsSupersetOf(schema));
  EXPECT_EQ(db.Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'"),
            std::vector<std::string>{"0"});
  // The copy and the keys are gone from the connection once the steps have
  // run.
  CScheduleRecordset temporary(db.Handler().Database());
  ASSERT_EQ(temporary.Open("SELECT COUNT(*) AS tables FROM sqlite_temp_master"), 1);
  std::int32_t tables = -1;
  EXPECT_EQ(temporary.GetFieldInt("tables", tables), 1);
  EXPECT_EQ(tables, 0);
}

// Keys and flags kept in whatever form the project's columns let SQLite keep
// them: the steps give the rows, in the order and with the values, that
// the statements as they are give on the project's own tables. Each case
// has rows for every step, and keys that compare equal only by the
// columns' affinity, or not at all, in the columns' own forms.
TEST(BuildSummaryTable, StepsGiveTheRowsOfTheStatementsAsTheyAreWhateverFormTheKeysTake) {
  const std::string items =
      "INSERT INTO G(ceseq, acttyp, actsrt, actseq, actcoa, noitem, scharea) VALUES "
      "(1, 10, 1, 300, 1, 1, 0), ('2', 10, 2, '301', 1, 1, '1'), (3.0, 10, 3, 302.0, 1, 1, 2), "
      "(x'34', 10, 4, 303, 1, 1, 0.0), ('5', 10, 5, 304, 1, 1, 1.0), (6, 10, 6, 305, 1, 1, 3), "
      "(13, 10, 13, x'333030', 1, 1, '0');";
  const std::string costSums =
      "INSERT INTO QSum(ceseq, hours, mcost, lcost) VALUES (1, 1, 1, 1), ('2', 2, 2, 2), "
      "(2, 2.5, 2.5, 2.5), (3, 3, 3, 3), (x'34', 4, 4, 4), (4, 4.5, 4.5, 4.5), (5, 5, 5, 5), "
      "(6, 6, 6, 6), ('7', 7, 7, 7), (7, 7.5, 7.5, 7.5), (8.0, 8, 8, 8), (9, 9, 9, 9), "
      "(10, 10, 10, 10), (11, 11, 11, 11), (12, 12, 12, 12), (13, 13, 13, 13);";
  const std::string jobLines =
      "INSERT INTO J(ceseq, actseq, acttyp, actsrt, actcoa, noitem, npct01) VALUES "
      "(1, 400, 20, 1, 1, 2, 1), (2, 401, 20, 2, 1, 2, 1), ('2', 402, 20, 3, 1, 2, 1), "
      "(3, 403, 20, 4, 1, 2, 1), (7, 300, 20, 5, 1, 2, 1), ('7', '301', 20, 6, 1, 2, 1), "
      "(8, 301, 20, 7, 1, 2, 1), (9, 302, 20, 8, 1, 2, 1), (10, 999, 20, 9, 1, 2, 1), "
      "(11, '999', 20, 10, 1, 2, 1), (12, 305, 20, 11, 1, 2, 1), (x'34', 404, 20, 12, 1, 2, 1);";
  const std::string untyped =
      "DROP TABLE G; DROP TABLE J; DROP TABLE QSum;"
      "CREATE TABLE G (ceseq, acttyp, actsrt, actseq, actcoa, noitem, npct01, npct02, npct03, "
      "npct04, npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, scharea, daypwk, "
      "shifts, hrspda);"
      "CREATE TABLE J (ceseq, actseq, acttyp, actsrt, actcoa, noitem, npct01);"
      "CREATE TABLE QSum (ceseq, hours, mcost, lcost, ORIGIN);";
  const std::string mixed =
      "DROP TABLE G; DROP TABLE J;"
      "CREATE TABLE G (ceseq INTEGER, acttyp INTEGER, actsrt INTEGER, actseq REAL, actcoa, "
      "noitem, npct01, npct02, npct03, npct04, npct05, npct06, npct07, npct08, npct09, npct10, "
      "npct11, npct12, scharea TEXT, daypwk, shifts, hrspda);"
      "CREATE TABLE J (ceseq TEXT, actseq TEXT, acttyp, actsrt, actcoa, noitem, npct01);";
  const struct {
    const char* name;
    std::string fixture;
    std::size_t rows;  // as the statements as they are give them
  } cases[] = {
      {"the estimate's own column types", items + costSums + jobLines, 23},
      {"columns without types", untyped + items + costSums + jobLines, 13},
      {"keys of J as text, actseq of G as reals, flags as text",
       mixed + items + costSums + jobLines, 20},
      {"a NULL key and a NULL actseq in G, a NULL actseq in J",
       untyped + items + costSums + jobLines +
           "INSERT INTO G(ceseq, acttyp, actsrt, actseq, actcoa, noitem, scharea) VALUES "
           "(NULL, 10, 20, NULL, 1, 1, 0);"
           "INSERT INTO J(ceseq, actseq, acttyp, actsrt, actcoa, noitem, npct01) VALUES "
           "(14, NULL, 20, 13, 1, 2, 1);",
       7},
      {"a NULL key in J",
       mixed + items + costSums + jobLines +
           "INSERT INTO J(ceseq, actseq, acttyp, actsrt, actcoa, noitem, npct01) VALUES "
           "(NULL, 300, 20, 13, 1, 2, 1);",
       19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EstimateDatabase db(c.fixture);
    const std::vector<std::string> asTheyAre =
        RowsOfTheStatementsAsTheyAre(db, "as-they-are", kRowsInTheirOrder);
    ASSERT_EQ(BuildSummaryTable(db.Handler(), kModeFlagWithJobLines), 1);
    EXPECT_EQ(db.Query(kRowsInTheirOrder), asTheyAre);
    EXPECT_EQ(asTheyAre.size(), c.rows) << "the seed row and those of the steps";
  }
}

TEST(ApplyGeneralSummary, TurnsCostAccountsOf100AndMoreIntoTheirAccountGroup) {
  std::string fixture;
  const char* accounts[] = {"99", "100", "120", "250", "999", "1000", "NULL"};
  for (int i = 0; i < 7; ++i) {
    fixture += G(std::to_string(i + 1), "0", "0") + Q(i + 1) +
               "UPDATE G SET actcoa = " + accounts[i] + " WHERE ceseq = " + std::to_string(i + 1) +
               ";";
  }
  EstimateDatabase db(fixture);
  ASSERT_EQ(BuildSummaryTable(db.Handler(), 0), 1);
  const auto before = db.SummaryRows();
  for (const int other : {0, 2}) {
    ASSERT_EQ(ApplyGeneralSummary(db.Handler(), other), 1);
    EXPECT_EQ(db.SummaryRows(), before) << "general flag " << other;
  }
  ASSERT_EQ(ApplyGeneralSummary(db.Handler(), 1), 1);
  // A regrouped row has noitem 1, these eleven zeros, and an npct01 of 301000 plus 10000 for each
  // full hundred: 250 gives 321000 and 1000 gives 401000. The seed row, with actcoa 120, is
  // changed too.
  const std::string zeros = "|0|0|0|0|0|0|0|0|0|0|0";
  EXPECT_THAT(
      db.Query("SELECT actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, npct05, npct06, "
               "npct07, npct08, npct09, npct10, npct11, npct12 FROM SUMSPN ORDER BY actsrt"),
      ElementsAre(
          "101|99|1|101|102|103|104|105|106|107|108|109|110|111|112", "102|100|1|311000" + zeros,
          "103|120|1|311000" + zeros, "104|250|1|321000" + zeros, "105|999|1|391000" + zeros,
          "106|1000|1|401000" + zeros, "107|NULL|7|701|702|703|704|705|706|707|708|709|710|711|712",
          "9000|120|1|311000" + zeros));
}

TEST(ApplyGeneralSummary, AFailingUpdateGivesZero) {
  EstimateDatabase db;  // no SUMSPN
  EXPECT_EQ(ApplyGeneralSummary(db.Handler(), 1), 0);
}

}  // namespace
}  // namespace schedconv
