// The connection and the statement executor against a real SQLite database
// through the driver manager.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConnectionText.h"
#include "SqliteFixture.h"
#include "db/CScheduleDatabase.h"
#include "db/CScheduleRecordset.h"
#include "support/TestSupport.h"

namespace schedconv {
namespace {

using test::QuerySqlite;
using test::RunSqlite;

class DatabaseTest : public test::SqliteTest {};

TEST_F(DatabaseTest, OpensClosesAndReopens) {
  CScheduleDatabase database;
  EXPECT_EQ(database.IsOpen(), 0);
  EXPECT_EQ(database.DbmsName(), "");

  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  EXPECT_EQ(database.IsOpen(), 1);
  EXPECT_EQ(database.DbmsName(), "SQLite");
  EXPECT_GE(test::DescriptorsOpenOn(database_), 1);

  database.Close();
  EXPECT_EQ(database.IsOpen(), 0);
  EXPECT_EQ(database.DbmsName(), "");
  EXPECT_EQ(test::DescriptorsOpenOn(database_), 0);
  database.Close();  // closing a closed connection does nothing
  EXPECT_EQ(database.IsOpen(), 0);

  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  EXPECT_EQ(database.Execute("INSERT INTO t VALUES (1, 'again')"), 1);
}

TEST_F(DatabaseTest, DestructionClosesTheConnection) {
  {
    CScheduleDatabase database;
    ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
    EXPECT_GE(test::DescriptorsOpenOn(database_), 1);
  }
  EXPECT_EQ(test::DescriptorsOpenOn(database_), 0);
}

struct FailingOpen {
  const char* what;
  std::string connectionString;
};

TEST_F(DatabaseTest, FailedFirstOpenIsSilentAndTheSecondOpensAsIfFirst) {
  const std::filesystem::path missing = directory_.path() / "missing.sqlite";
  const FailingOpen cases[] = {
      {"missing SQLite file", test::SqliteConnectionString(missing)},
      {"no server on the port", "Driver={SQL Server Native Client 11.0};Server=127.0.0.1;Port=" +
                                    std::to_string(test::ClosedLoopbackPort()) +
                                    ";Database=XJV120_PC_user;Trusted_Connection=yes"},
      {"unknown driver", "Driver={No Such Driver};Database=x"},
  };
  for (const FailingOpen& c : cases) {
    CScheduleDatabase database;
    testing::internal::CaptureStderr();
    EXPECT_EQ(database.Open(c.connectionString, "", ""), 0) << c.what;
    EXPECT_EQ(database.IsOpen(), 0) << c.what;
    EXPECT_STREQ(database.ReportText(), "") << c.what;
    EXPECT_FALSE(database.HasUnshownReport()) << c.what;

    EXPECT_EQ(database.Open(ConnectionString(), "", ""), 1) << c.what;
    EXPECT_EQ(database.Execute("INSERT INTO t VALUES (1, 'x')"), 1) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DatabaseTest, OpenOnAnOpenConnectionClosesItFirst) {
  const std::filesystem::path other = directory_.path() / "other.sqlite";
  RunSqlite(other, "CREATE TABLE elsewhere (id INTEGER);");
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  ASSERT_EQ(database.Open(test::SqliteConnectionString(other), "", ""), 1);
  EXPECT_EQ(test::DescriptorsOpenOn(database_), 0);
  EXPECT_EQ(database.Execute("INSERT INTO elsewhere VALUES (5)"), 1);
  EXPECT_EQ(QuerySqlite(other, "SELECT id FROM elsewhere"), std::vector<std::string>{"5"});
}

TEST(ConnectionCredentials, AddedAsBracedAttributesOnlyWhenGiven) {
  const struct {
    const char* connection;
    const char* user;
    const char* password;
    const char* expected;
  } cases[] = {
      {"Driver={SQLite3};Database=a", "", "", "Driver={SQLite3};Database=a"},
      {"Driver={SQLite3};Database=a", "est", "", "Driver={SQLite3};Database=a;UID={est}"},
      {"Driver={SQLite3};Database=a;", "", "s3cret", "Driver={SQLite3};Database=a;PWD={s3cret}"},
      {"DSN=p", "o'k;x", "a}b}}", "DSN=p;UID={o'k;x};PWD={a}}b}}}}}"},
      {"", "u", "p", "UID={u};PWD={p}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithCredentials(c.connection, c.user, c.password), c.expected);
  }
}

TEST_F(DatabaseTest, UserAndPasswordReachTheDriverWithoutBreakingTheString) {
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "estimator", "pa;ss}word"), 1);
  EXPECT_EQ(database.Execute("INSERT INTO t VALUES (1, 'x')"), 1);
}

TEST_F(DatabaseTest, ExecutedStatementsCommitOnTheirOwn) {
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  EXPECT_EQ(database.Execute("INSERT INTO t VALUES (1, 'one')"), 1);
  EXPECT_EQ(database.Execute("UPDATE t SET name = 'uno' WHERE id = 1"), 1);
  // Seen from another connection while this one is still open.
  EXPECT_EQ(QuerySqlite(database_, "SELECT id, name FROM t"), std::vector<std::string>{"1|uno"});
  EXPECT_STREQ(database.ReportText(), "");
  EXPECT_FALSE(database.HasUnshownReport());
}

TEST_F(DatabaseTest, StatementChangingNoRowSucceeds) {
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  EXPECT_EQ(database.Execute("UPDATE t SET name = 'none' WHERE id = 99"), 1);
  EXPECT_EQ(database.Execute("DELETE FROM t"), 1);
  EXPECT_FALSE(database.HasUnshownReport());
}

TEST_F(DatabaseTest, FailedStatementKeepsItsReportAndTheConnectionGoesOn) {
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(database.Execute("INSERT INTO nosuch VALUES (1)"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing shown
  const std::string report = database.ReportText();
  EXPECT_EQ(report,
            "Error:\nCode = 00000001\nCode meaning = HY000\nSource = [SQLite]\n"
            "Description = no such table: nosuch (1)\n\nQuery:INSERT INTO nosuch VALUES (1)");
  EXPECT_TRUE(database.HasUnshownReport());

  EXPECT_EQ(database.Execute("INSERT INTO t VALUES (2, 'two')"), 1);
  EXPECT_FALSE(database.HasUnshownReport());
  EXPECT_EQ(database.ReportText(), report);  // a success leaves the report as it was
  EXPECT_EQ(QuerySqlite(database_, "SELECT id FROM t"), std::vector<std::string>{"2"});

  EXPECT_EQ(database.Execute("DELETE FROM t WHERE nocolumn = 1"), 0);
  EXPECT_EQ(std::string(database.ReportText()),
            "Error:\nCode = 00000001\nCode meaning = HY000\nSource = [SQLite]\n"
            "Description = no such column: nocolumn (1)\n\nQuery:DELETE FROM t WHERE nocolumn = 1");
  database.MarkReportShown();
  EXPECT_FALSE(database.HasUnshownReport());
}

TEST_F(DatabaseTest, BatchRunsEveryStatementAndFailsOnAnyOfThem) {
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  EXPECT_EQ(database.Execute(
                "CREATE TABLE b (x INTEGER); INSERT INTO b VALUES (1); INSERT INTO b VALUES (2)"),
            1);
  EXPECT_EQ(QuerySqlite(database_, "SELECT x FROM b ORDER BY x"),
            (std::vector<std::string>{"1", "2"}));

  EXPECT_EQ(database.Execute("CREATE TABLE c (x INTEGER); INSERT INTO nosuch VALUES (1)"), 0);
  EXPECT_NE(std::string(database.ReportText()).find("Description = no such table: nosuch"),
            std::string::npos);
  EXPECT_TRUE(database.HasUnshownReport());
}

TEST_F(DatabaseTest, StatementOnAClosedConnectionReportsWhatTheDriverManagerSays) {
  CScheduleDatabase database;
  EXPECT_EQ(database.Execute("DELETE FROM t"), 0);
  EXPECT_STREQ(database.ReportText(),
               "Error:\nCode = 00000000\nCode meaning = 08003\n"
               "Source = [unixODBC][Driver Manager]\nDescription = Connection not open\n\n"
               "Query:DELETE FROM t");
  EXPECT_TRUE(database.HasUnshownReport());

  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  database.Close();
  EXPECT_EQ(database.Execute("DELETE FROM t"), 0);
  EXPECT_NE(std::string(database.ReportText()).find("Code meaning = 08003\n"), std::string::npos);
}

class ParameterTest : public DatabaseTest, public testing::WithParamInterface<TextParameterType> {};

TEST_P(ParameterTest, ValuesAreBoundAsTheyAre) {
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  const std::vector<std::string> values = {
      "O'Brien", "", "a;b -- c", "'); DROP TABLE t; --", "?", std::string(5000, 'w')};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::vector<std::string> parameters = {std::to_string(i), values[i]};
    ASSERT_EQ(database.Execute("INSERT INTO t (id, name) VALUES (?, ?)", parameters, GetParam()), 1)
        << database.ReportText();
  }
  const std::vector<std::string> rows = QuerySqlite(database_, "SELECT name FROM t ORDER BY id");
  EXPECT_EQ(rows, values);

  const std::vector<std::string> match = {"O'Brien"};
  EXPECT_EQ(database.Execute("DELETE FROM t WHERE name = ?", match, GetParam()), 1);
  EXPECT_EQ(QuerySqlite(database_, "SELECT COUNT(*) FROM t WHERE name = 'O''Brien'"),
            std::vector<std::string>{"0"});
}

INSTANTIATE_TEST_SUITE_P(TextTypes, ParameterTest,
                         testing::Values(TextParameterType::Text, TextParameterType::UnicodeText));

TEST_F(DatabaseTest, TwoThousandParametersInOneStatement) {
  RunSqlite(database_,
            "CREATE TABLE codes (code TEXT, flag INTEGER DEFAULT 0);"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
            "INSERT INTO codes (code) SELECT 'c' || i FROM n;");
  std::vector<std::string> codes;
  std::string markers;
  for (int i = 0; i < 2000; ++i) {
    codes.push_back(std::string("c").append(std::to_string(i * 3 / 2)));
    markers += i == 0 ? "?" : ",?";
  }
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  ASSERT_EQ(database.Execute("UPDATE codes SET flag = 1 WHERE code IN (" + markers + ")", codes), 1)
      << database.ReportText();
  EXPECT_EQ(QuerySqlite(database_, "SELECT COUNT(*) FROM codes WHERE flag = 1"),
            std::vector<std::string>{"2000"});
  EXPECT_EQ(QuerySqlite(database_,
                        "SELECT flag FROM codes WHERE code IN ('c0','c2','c2998') ORDER BY rowid"),
            (std::vector<std::string>{"1", "0", "1"}));
}

TEST_F(DatabaseTest, MissingParameterFailsTheStatement) {
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(ConnectionString(), "", ""), 1);
  const std::vector<std::string> one = {"1"};
  EXPECT_EQ(database.Execute("INSERT INTO t (id, name) VALUES (?, ?)", one), 0);
  EXPECT_TRUE(database.HasUnshownReport());
  EXPECT_EQ(QuerySqlite(database_, "SELECT COUNT(*) FROM t"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace schedconv
