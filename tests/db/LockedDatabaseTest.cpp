// The project database held by another writer: a statement and a query each
// wait for the connection's busy timeout and then fail with the engine's word
// for the lock; once the lock is gone the same connection goes on. The wait
// makes these tests slow; their outcome does not depend on how long it is, as
// the lock is held throughout.
#include <sqlite3.h>

#include <string>

#include <gtest/gtest.h>

#include "SqliteFixture.h"
#include "db/CScheduleDatabase.h"
#include "db/CScheduleRecordset.h"
#include "support/TestSupport.h"

namespace schedconv {
namespace {

constexpr test::Refusal kLocked{5, "database is locked", "database is locked", 5};

// Another connection's exclusive transaction, from construction to destruction.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open(file.string().c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  ~ExclusiveLock() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

class LockedDatabaseTest : public test::EngineTest {};

TEST_P(LockedDatabaseTest, AStatementFailsWithTheLockAndTheConnectionGoesOn) {
  CScheduleDatabase database;
  ASSERT_EQ(Open(database), 1);
  {
    const ExclusiveLock lock(database_);
    EXPECT_EQ(database.Execute("INSERT INTO t VALUES (1, 'x')"), 0);
  }
  EXPECT_EQ(database.ReportText(), ReportOf(kLocked, "INSERT INTO t VALUES (1, 'x')"));
  EXPECT_EQ(database.Execute("INSERT INTO t VALUES (2, 'y')"), 1);
  EXPECT_EQ(test::QuerySqlite(database_, "SELECT id FROM t"), std::vector<std::string>{"2"});
}

TEST_P(LockedDatabaseTest, AQueryFailsWithTheLockShownOnce) {
  CScheduleDatabase database;
  ASSERT_EQ(Open(database), 1);
  CScheduleRecordset recordset(database);
  testing::internal::CaptureStderr();
  {
    const ExclusiveLock lock(database_);
    EXPECT_EQ(recordset.Open("SELECT id FROM t"), 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ReportOf(kLocked, "SELECT id FROM t") + "\n");
  EXPECT_EQ(recordset.Open("SELECT id FROM t"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, LockedDatabaseTest, testing::ValuesIn(test::kEngines),
                         test::EngineTestName);

}  // namespace
}  // namespace schedconv
