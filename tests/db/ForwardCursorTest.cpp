// Recordsets read forward through each engine: the rows a few at a time, yet
// what a static recordset promises its callers: the same rows and values, an
// exact count, the table as it was when the query opened, a read past the end
// that fails and keeps the value, an error after the first rows raised by the
// move to them, and every statement ended before the connection closes.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CountQuery.h"
#include "SqliteFixture.h"
#include "db/CScheduleDatabase.h"
#include "db/CScheduleRecordset.h"
#include "db/ScheduleError.h"
#include "support/TestSupport.h"

namespace schedconv {
namespace {

using test::RaisedCode;
using test::RunSqlite;

// More rows than a forward cursor reads at a time, several times over.
constexpr int kRows = 1000;

class ForwardCursorTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    RunSqlite(database_,
              "CREATE TABLE rows (k INTEGER, half FLOAT, label TEXT, any);"
              "WITH RECURSIVE seq(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM seq WHERE k < 999) "
              "INSERT INTO rows SELECT k, k * 0.5, CASE WHEN k % 5 = 0 THEN NULL ELSE 'row ' || k "
              "END, CASE k % 3 WHEN 0 THEN k WHEN 1 THEN k + 0.25 ELSE 'text ' || k END FROM seq;");
    ASSERT_EQ(Open(database), 1);
  }

  // A writer beside the recordset's connection that never waits for a lock:
  // the sqlite3 shell, a process of its own (the locks of one process do not
  // keep each other out where two copies of the library are in it, as the
  // driver's and the program's are). True when it inserted its row.
  [[nodiscard]] bool InsertBeside() const {
    const test::ProcessResult result =
        test::RunProcess(test::FindProgram("sqlite3"),
                         {database_.string(), "INSERT INTO rows VALUES (-1, 0, 'new', 0)"});
    EXPECT_TRUE(result.exitCode == 0 || result.err.find("locked") != std::string::npos)
        << result.err;
    return result.exitCode == 0;
  }

  CScheduleDatabase database;
};

// Every value of every row, as GetFieldValue reads them, and the count the
// recordset gave before the first row, in the middle and at the end.
struct Walk {
  std::vector<std::vector<CFieldValue>> rows;
  std::vector<int> counts;
};

Walk WalkAll(CScheduleDatabase& database, const std::string& query, CursorType cursor) {
  Walk walk;
  CScheduleRecordset recordset(database);
  EXPECT_EQ(recordset.Open(kNoStep, query, cursor), 1) << query;
  walk.counts.push_back(recordset.GetRecordCount());
  while (!recordset.IsEOF()) {
    std::vector<CFieldValue> row;
    for (const char* name : {"k", "half", "label", "any"}) {
      CFieldValue value;
      row.push_back(recordset.GetFieldValue(name, value) == 1 ? value : CFieldValue{});
    }
    walk.rows.push_back(row);
    if (walk.rows.size() == 500) {
      walk.counts.push_back(recordset.GetRecordCount());
    }
    recordset.MoveNext();
  }
  walk.counts.push_back(recordset.GetRecordCount());
  return walk;
}

TEST_P(ForwardCursorTest, ReadsTheRowsAStaticRecordsetReadsAndCountsThemExactly) {
  const struct {
    const char* query;
    int rows;
  } cases[] = {
      {"SELECT k, half, label, any FROM rows ORDER BY k DESC", kRows},
      {"SELECT k, half, label, any FROM rows WHERE k % 2 = 1 ORDER BY label, k;", kRows / 2},
      {"SELECT k, half, label, any FROM rows ORDER BY k LIMIT 300 OFFSET 650", 300},
      {"SELECT * FROM rows WHERE label = 'row 7'", 1},
      {"SELECT k, half, label, any FROM rows WHERE k < 0 ORDER BY k", 0},
  };
  for (const auto& c : cases) {
    const Walk forward = WalkAll(database, c.query, CursorType::ForwardOnly);
    const Walk snapshot = WalkAll(database, c.query, CursorType::Static);
    EXPECT_EQ(forward.rows.size(), static_cast<std::size_t>(c.rows)) << c.query;
    EXPECT_TRUE(forward.rows == snapshot.rows) << c.query;
    for (const int count : forward.counts) {
      EXPECT_EQ(count, c.rows) << c.query;
    }
    EXPECT_EQ(forward.counts, snapshot.counts) << c.query;
  }
}

TEST_P(ForwardCursorTest, ReadsTheTableAsItWasWhenTheQueryOpened) {
  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open(kNoStep, "SELECT k FROM rows ORDER BY k", CursorType::ForwardOnly), 1);
  for (int i = 0; i < 10; ++i) {
    recordset.MoveNext();
  }
  // Another writer cannot change the table while the query reads it.
  EXPECT_FALSE(InsertBeside());
  EXPECT_EQ(recordset.GetRecordCount(), kRows);
  int rows = 10;
  for (; !recordset.IsEOF(); recordset.MoveNext()) {
    std::int32_t k = -2;
    ASSERT_EQ(recordset.GetFieldInt("k", k), 1);
    ASSERT_EQ(k, rows++);
  }
  EXPECT_EQ(rows, kRows);
  // At the end the statement is done, and the writer is let in.
  EXPECT_TRUE(InsertBeside());
}

TEST_P(ForwardCursorTest, AReadPastTheEndFailsAndKeepsTheValue) {
  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open(kNoStep, "SELECT k FROM rows WHERE k >= 995 ORDER BY k",
                           CursorType::ForwardOnly),
            1);
  while (!recordset.IsEOF()) {
    recordset.MoveNext();
  }
  std::int32_t k = 12345;
  double half = 0.5;
  CFieldValue value{std::string("kept")};
  EXPECT_EQ(recordset.GetFieldInt("k", k), 0);
  EXPECT_EQ(recordset.GetFieldDouble("k", half), 0);
  EXPECT_EQ(recordset.GetFieldValue("k", value), 0);
  EXPECT_EQ(k, 12345);
  EXPECT_EQ(half, 0.5);
  EXPECT_EQ(value, CFieldValue{std::string("kept")});
  EXPECT_EQ(RaisedCode([&] { recordset.MoveNext(); }), kErrorNoCurrentRecord);
  EXPECT_EQ(recordset.GetRecordCount(), 5);
}

// Row 600 cannot be computed (the absolute value of the least integer
// overflows), and the query, which sorts nothing, meets it only when it gets
// there: the rows before it are read, the move to the rows around it
// raises the engine's error, and the recordset is at its end from there.
TEST_P(ForwardCursorTest, AnErrorAfterTheFirstRowsIsRaisedByTheMoveToThem) {
  const std::string query =
      "SELECT k, CASE WHEN k = 600 THEN abs(-9223372036854775807 - 1) ELSE k END AS v "
      "FROM rows";
  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open(kNoStep, query, CursorType::ForwardOnly), 1);
  EXPECT_EQ(recordset.GetRecordCount(), kRows);
  int read = 0;
  std::uint32_t raised = 0;
  while (raised == 0 && !recordset.IsEOF()) {
    std::int32_t v = -1;
    ASSERT_EQ(recordset.GetFieldInt("v", v), 1);
    ASSERT_EQ(v, read++);
    raised = RaisedCode([&] { recordset.MoveNext(); });
  }
  EXPECT_NE(raised, 0U) << "the error was never raised";
  EXPECT_GT(read, 0);
  EXPECT_LE(read, 600);
  EXPECT_TRUE(recordset.IsEOF());
  std::int32_t v = 77;
  EXPECT_EQ(recordset.GetFieldInt("v", v), 0);
  EXPECT_EQ(v, 77);
  // A static recordset meets the same error when it opens.
  CScheduleRecordset snapshot(database);
  testing::internal::CaptureStderr();
  EXPECT_EQ(snapshot.Open(query), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("integer overflow"), std::string::npos);
}

TEST_P(ForwardCursorTest, TheConnectionEndsItsStatementsBeforeItCloses) {
  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open(kNoStep, "SELECT k FROM rows ORDER BY k", CursorType::ForwardOnly), 1);
  recordset.MoveNext();
  database.Close();
  EXPECT_EQ(database.IsOpen(), 0);
  EXPECT_EQ(test::DescriptorsOpenOn(database_), 0);
  EXPECT_EQ(recordset.IsOpen(), 0);
  EXPECT_EQ(RaisedCode([&] { (void)recordset.IsEOF(); }), kErrorObjectClosed);
  EXPECT_EQ(RaisedCode([&] { (void)recordset.GetRecordCount(); }), kErrorObjectClosed);
  std::int32_t k = 3;
  EXPECT_EQ(recordset.GetFieldInt("k", k), 0);
  EXPECT_EQ(k, 3);
  EXPECT_TRUE(InsertBeside());
  recordset.Close();  // nothing left to end
}

INSTANTIATE_TEST_SUITE_P(Engines, ForwardCursorTest, testing::ValuesIn(test::kEngines),
                         test::EngineTestName);

// The count of a query read forward: the query as the subquery of a count,
// without the ORDER BY it ends with where nothing but its terms follows it.
TEST(CountQueryTest, CountsTheQueryWithoutTheOrderItEndsWith) {
  const struct {
    const char* query;
    const char* count;
  } cases[] = {
      {"SELECT a FROM t ORDER BY a ASC,\n b DESC", "SELECT COUNT(*) FROM (SELECT a FROM t\n) AS counted"},
      {"SELECT daypwk,shifts,hrspda\n FROM G;", "SELECT COUNT(*) FROM (SELECT daypwk,shifts,hrspda\n FROM G\n) AS counted"},
      {"select a from t order by a;  \n", "SELECT COUNT(*) FROM (select a from t\n) AS counted"},
      {"SELECT a FROM t ORDER BY a LIMIT 5", "SELECT COUNT(*) FROM (SELECT a FROM t ORDER BY a LIMIT 5\n) AS counted"},
      {"SELECT a FROM (SELECT a FROM t ORDER BY a) AS s", "SELECT COUNT(*) FROM (SELECT a FROM (SELECT a FROM t ORDER BY a) AS s\n) AS counted"},
      {"SELECT 'ORDER BY a' AS o FROM t", "SELECT COUNT(*) FROM (SELECT 'ORDER BY a' AS o FROM t\n) AS counted"},
      {"SELECT [order by] FROM t", "SELECT COUNT(*) FROM (SELECT [order by] FROM t\n) AS counted"},
      {"SELECT a FROM t -- ORDER BY a", "SELECT COUNT(*) FROM (SELECT a FROM t -- ORDER BY a\n) AS counted"},
      {"SELECT a FROM t ORDER BY a UNION SELECT b FROM u", "SELECT COUNT(*) FROM (SELECT a FROM t ORDER BY a UNION SELECT b FROM u\n) AS counted"},
      {"SELECT a FROM t ORDER BY (SELECT MAX(b) FROM u ORDER BY b)", "SELECT COUNT(*) FROM (SELECT a FROM t\n) AS counted"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountQueryOf(c.query), c.count) << c.query;
  }
}

}  // namespace
}  // namespace schedconv
