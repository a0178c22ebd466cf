#include "summary/AreaFlags.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EstimateDatabase.h"

namespace schedconv {
namespace {

using test::EstimateDatabase;

std::string SqlText(const char* text) {
  if (text == nullptr) {
    return "NULL";
  }
  std::string quoted = "'";
  for (const char* c = text; *c != '\0'; ++c) {
    quoted += *c == '\'' ? std::string("''") : std::string(1, *c);
  }
  return quoted + "'";
}

std::string FlagOf(const EstimateDatabase& db, int ceseq) {
  const auto rows = db.Query("SELECT scharea FROM G WHERE ceseq = " + std::to_string(ceseq));
  return rows.size() == 1 ? rows.front() : "missing";
}

// An item (ceseq = its position + 1, flag 9 before the run) with its cost sum
// rows, one per ORIGIN.
struct ItemCase {
  int acttyp;
  std::vector<const char*> origins;
  const char* expectedFlag;  // after the reset to 0 and the flag with 1
};

std::string ItemFixture(const std::vector<ItemCase>& items) {
  std::string fixture;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string ceseq = std::to_string(i + 1);
    fixture += "INSERT INTO G(ceseq, acttyp, scharea) VALUES (" + ceseq + ", " +
               std::to_string(items[i].acttyp) + ", 9);";
    for (const char* origin : items[i].origins) {
      fixture += "INSERT INTO QSum(ceseq, ORIGIN) VALUES (" + ceseq + ", " + SqlText(origin) + ");";
    }
  }
  return fixture;
}

void ExpectFlags(const EstimateDatabase& db, const std::vector<ItemCase>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string origins;
    for (const char* origin : items[i].origins) {
      origins.append("[").append(origin == nullptr ? "NULL" : origin).append("]");
    }
    EXPECT_EQ(FlagOf(db, static_cast<int>(i + 1)), items[i].expectedFlag)
        << "acttyp " << items[i].acttyp << " ORIGIN " << origins;
  }
}

TEST(AreaFlagStatements, SqlServerFormsAreTheJoinedUpdateWithOneMarkerPerCode) {
  EXPECT_EQ(ResetAreaFlagsStatement(StatementForm::SqlServer, 0),
            "UPDATE G SET G.SCHAREA = 0 FROM QSum, G WHERE G.CESEQ = QSum.CESEQ AND ACTTYP "
            "BETWEEN 1 AND 90 ");
  EXPECT_EQ(FlagSelectedAreasStatement(StatementForm::SqlServer, 1, 3),
            "UPDATE G SET G.SCHAREA = 1 FROM QSum, G WHERE G.CESEQ = QSum.CESEQ AND ACTTYP "
            "BETWEEN 1 AND 90  AND SUBSTRING(QSum.ORIGIN, 4, 6) IN (?, ?, ?)");
}

TEST(AreaFlagStatements, SqliteFormsReachTheItemsThroughTheCeseqOfTheirCostSums) {
  EXPECT_EQ(ResetAreaFlagsStatement(StatementForm::Sqlite, 0),
            "UPDATE G SET scharea = 0 WHERE CAST(acttyp AS NUMERIC) BETWEEN 1 AND 90 AND scharea "
            "IS NOT 0 AND ceseq IN (SELECT QSum.ceseq FROM QSum)");
  EXPECT_EQ(FlagSelectedAreasStatement(StatementForm::Sqlite, 1, 2),
            "UPDATE G SET scharea = 1 WHERE CAST(acttyp AS NUMERIC) BETWEEN 1 AND 90 AND scharea "
            "IS NOT 1 AND ceseq IN (SELECT QSum.ceseq FROM QSum WHERE CAST(SUBSTR(QSum.ORIGIN, 4, "
            "6) AS TEXT) IN (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))");
}

TEST(AreaFlags, ResetWritesOnlyItemsWithCostSumsAndActivityType1To90) {
  EstimateDatabase db(
      "INSERT INTO G(ceseq, acttyp, scharea) VALUES (1, 0, 5), (2, 1, 5), (3, 90, 5), "
      "(4, 91, 5), (5, 10, 2), (6, 10, NULL), (7, 45, NULL);"
      "INSERT INTO QSum(ceseq, ORIGIN) VALUES (1, 'xxx  1'), (2, 'xxx  1'), (3, 'xxx  1'), "
      "(4, 'xxx  1'), (7, 'xxx  1'), (7, 'xxx  2');");
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
  EXPECT_EQ(FlagOf(db, 1), "5");     // acttyp 0
  EXPECT_EQ(FlagOf(db, 2), "0");     // acttyp 1
  EXPECT_EQ(FlagOf(db, 3), "0");     // acttyp 90
  EXPECT_EQ(FlagOf(db, 4), "5");     // acttyp 91
  EXPECT_EQ(FlagOf(db, 5), "2");     // no cost sums
  EXPECT_EQ(FlagOf(db, 6), "NULL");  // no cost sums
  EXPECT_EQ(FlagOf(db, 7), "0");     // two cost sum rows
}

TEST(AreaFlags, SelectedCodesMatchCharacters4To9AsSqlServerComparesText) {
  const std::vector<ItemCase> items = {
      {10, {"xxx  7"}, "1"},     // the code right-aligned in three characters
      {10, {"xxx  7   "}, "1"},  // trailing blanks do not count
      {10, {"xxx7     "}, "0"},  // leading blanks do
      {10, {"xx  7"}, "0"},      // one character early
      {10, {"xxx  7x"}, "0"},
      {10, {"xxx  8"}, "0"},  // not selected
      {10, {"xxx'ab"}, "1"},  // a code with an apostrophe
      {10, {"xxx'ab'"}, "0"},
      {10, {"abc 12    zz"}, "1"},  // characters 4 to 9 are " 12   "
      {10, {"abc 12"}, "1"},        // selected as " 12  ", with trailing blanks
      {10, {nullptr}, "0"},
      {10, {"xxx  8", "xxx  7"}, "1"},  // one of its cost sums carries a selected code
      {0, {"xxx  7"}, "9"},             // not eligible: keeps its flag
      {91, {"xxx  7"}, "9"},
      {1, {"xxx  7"}, "1"},
      {90, {"xxx  7"}, "1"},
  };
  EstimateDatabase db(ItemFixture(items));
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
  ASSERT_EQ(FlagSelectedAreas(db.Handler(), {"  7", "'ab", " 12  "}, 1), 1);
  ExpectFlags(db, items);
}

// Codes at the edges of the six characters: as long as they are, longer,
// nothing but blanks, with a letter of two bytes; and characters 4 to 9 of
// values stored as bytes, which compare as the text they spell.
TEST(AreaFlags, CodesAtTheEdgesOfTheSixCharacters) {
  const std::vector<ItemCase> items = {
      {10, {"xxxpqrstu"}, "1"},
      {10, {"xxxpqrstuvw"}, "1"},  // characters 4 to 9 are "pqrstu"
      {10, {"xxxabcdefgh"}, "0"},  // "abcdef": a longer code never matches
      {10, {"xxx"}, "1"},          // nothing there: blanks stripped to nothing
      {10, {"xxx      z"}, "1"},   // six blanks
      {10, {"xxx  7"}, "0"},
      {10,
       {"xxx\xC3\xBC"
        "1    "},
       "1"},  // a u with umlaut and a 1: two characters
      {10,
       {"xxx\xC3\xBC"
        "1\xC3\xBC\xC3\xBC"},
       "0"},
  };
  EstimateDatabase db(ItemFixture(items) +
                      "INSERT INTO G(ceseq, acttyp, scharea) VALUES (100, 10, 9), (101, 10, 9);"
                      "INSERT INTO QSum(ceseq, ORIGIN) VALUES (100, X'787878C3BC3120'), "
                      "(101, X'78787870717273747576');");
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
  ASSERT_EQ(FlagSelectedAreas(db.Handler(),
                              {"pqrstu", "abcdefgh", "   ",
                               "\xC3\xBC"
                               "1"},
                              1),
            1);
  ExpectFlags(db, items);
  EXPECT_EQ(FlagOf(db, 100), "1");  // the bytes of the u with umlaut, 1 and a blank
  EXPECT_EQ(FlagOf(db, 101), "1");  // the bytes of "pqrstuv"
}

TEST(AreaFlags, NoSelectionFlagsOnlyAnOriginCarryingMinus999) {
  const std::vector<ItemCase> items = {
      {10, {"xxx  7"}, "0"},
      {10, {"xxx-999"}, "1"},
      {20, {"xxx 999"}, "0"},
  };
  EstimateDatabase db(ItemFixture(items));
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
  ASSERT_EQ(FlagSelectedAreas(db.Handler(), {"-999"}, 1), 1);
  ExpectFlags(db, items);
}

TEST(AreaFlags, ALongSelectionTakesPartWholeAcrossSeveralStatements) {
  std::vector<std::string> codes;
  codes.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    codes.push_back(std::to_string(100000 + i));
  }
  // Codes from the first, a middle and the last statement's share, one that
  // is not selected, and one just past a share's end.
  const std::vector<ItemCase> items = {
      {10, {"xxx100000"}, "1"}, {10, {"xxx101999"}, "1"}, {10, {"xxx102000"}, "1"},
      {10, {"xxx102500"}, "1"}, {10, {"xxx104999"}, "1"}, {10, {"xxx105000"}, "0"},
  };
  EstimateDatabase db(ItemFixture(items));
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
  ASSERT_EQ(FlagSelectedAreas(db.Handler(), codes, 1), 1);
  ExpectFlags(db, items);
}

// As SQL Server compares a text column with a number: by the number the text
// holds. (SQLite would compare the text '100' with 90 as text, and find it
// smaller.)
TEST(AreaFlags, ActivityTypeIsComparedAsANumber) {
  EstimateDatabase db(
      "DROP TABLE G; CREATE TABLE G (ceseq INTEGER, acttyp TEXT, scharea INTEGER);"
      "INSERT INTO G VALUES (1, ' 7', 9), (2, '100', 9), (3, '90', 9), (4, '90.5', 9), "
      "(5, '7.5', 9), (6, 'abc', 9), (7, '0x10', 9), (8, '1e1', 9);"
      "INSERT INTO QSum(ceseq, ORIGIN) SELECT ceseq, 'xxx  7' FROM G;");
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
  ASSERT_EQ(FlagSelectedAreas(db.Handler(), {"  7"}, 1), 1);
  const char* expected[] = {"1", "9", "1", "9", "1", "9", "9", "1"};
  for (int ceseq = 1; ceseq <= 8; ++ceseq) {
    EXPECT_EQ(FlagOf(db, ceseq), expected[ceseq - 1]) << "item " << ceseq;
  }
}

// The statements of a long selection take effect as one: when a later one
// fails, the items an earlier one flagged are back at 0, as after a failure
// of a single statement.
TEST(AreaFlags, ALongSelectionFailingInALaterStatementFlagsNothing) {
  std::vector<std::string> codes;
  codes.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    codes.push_back(std::to_string(100000 + i));
  }
  const std::vector<ItemCase> items = {
      {10, {"xxx100000"}, "0"}, {10, {"xxx102500"}, "0"}, {10, {"xxx104999"}, "0"}};
  EstimateDatabase db(ItemFixture(items) +
                      "CREATE TRIGGER refuse BEFORE UPDATE OF scharea ON G "
                      "WHEN NEW.scharea = 1 AND OLD.ceseq = 3 "
                      "BEGIN SELECT RAISE(ABORT, 'refused the last share'); END;");
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(FlagSelectedAreas(db.Handler(), codes, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ExpectFlags(db, items);
  const std::string report = db.Handler().Database().ReportText();
  EXPECT_NE(report.find("refused the last share"), std::string::npos) << report;
  EXPECT_TRUE(db.Handler().Database().HasUnshownReport());
  // The connection is outside any unit again: the next statement commits.
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 2), 1);
  EXPECT_EQ(db.Query("SELECT COUNT(*) FROM G WHERE scharea = 2"), std::vector<std::string>{"3"});
}

TEST(AreaFlags, AFailingStatementGivesZeroAndKeepsItsReport) {
  // Cost sums without the ORIGIN column: the reset runs, the flag cannot.
  EstimateDatabase db(
      "DROP TABLE QSum; CREATE TABLE QSum (ceseq INTEGER, hours FLOAT);"
      "INSERT INTO G(ceseq, acttyp, scharea) VALUES (1, 10, 9);"
      "INSERT INTO QSum(ceseq) VALUES (1);");
  ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
  EXPECT_EQ(FlagSelectedAreas(db.Handler(), {"  7"}, 1), 0);
  EXPECT_EQ(FlagOf(db, 1), "0");
  EXPECT_NE(std::string(db.Handler().Database().ReportText()).find("Query:UPDATE G SET"),
            std::string::npos)
      << db.Handler().Database().ReportText();
}

// Cost sums that lack the columns the statements read fail them, as the
// joined update fails, even where G has columns of those names: nothing of G
// stands in for what QSum lacks.
TEST(AreaFlags, ColumnsQSumLacksAreNotTakenFromG) {
  {
    EstimateDatabase db(
        "ALTER TABLE G ADD COLUMN ORIGIN TEXT;"
        "DROP TABLE QSum; CREATE TABLE QSum (ceseq INTEGER, hours FLOAT);"
        "INSERT INTO G(ceseq, acttyp, scharea, ORIGIN) VALUES (1, 10, 9, 'xxx  7');"
        "INSERT INTO QSum(ceseq) VALUES (1);");
    ASSERT_EQ(ResetAreaFlags(db.Handler(), 0), 1);
    EXPECT_EQ(FlagSelectedAreas(db.Handler(), {"  7"}, 1), 0);
    EXPECT_EQ(FlagOf(db, 1), "0");
  }
  {
    EstimateDatabase db(
        "DROP TABLE QSum; CREATE TABLE QSum (seq INTEGER, hours FLOAT, ORIGIN TEXT);"
        "INSERT INTO G(ceseq, acttyp, scharea) VALUES (1, 10, 9);"
        "INSERT INTO QSum(seq, ORIGIN) VALUES (1, 'xxx  7');");
    EXPECT_EQ(ResetAreaFlags(db.Handler(), 0), 0);
    EXPECT_EQ(FlagSelectedAreas(db.Handler(), {"  7"}, 1), 0);
    EXPECT_EQ(FlagOf(db, 1), "9");
  }
}

}  // namespace
}  // namespace schedconv
