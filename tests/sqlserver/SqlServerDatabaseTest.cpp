// The database layer on the SQL Server path: the real FreeTDS driver through
// the driver manager, logged in to the tests' own loopback server.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "db/CScheduleDatabase.h"
#include "db/CScheduleDBHandler.h"
#include "db/CScheduleRecordset.h"

namespace schedconv {
namespace {

using test::LoopbackServer;
using test::SqlServerConnectionString;

TEST(SqlServerDatabaseTest, LogsInAndRunsABatch) {
  const LoopbackServer server("");
  server.UseInThisProcess();
  CScheduleDatabase database;
  ASSERT_EQ(database.Open(SqlServerConnectionString(server.ServerName(), "XJV120_PC_u_P1"), "", ""),
            1);
  EXPECT_EQ(database.Execute("UPDATE G SET gflag = 0"), 1) << database.ReportText();
  for (const auto& request : server.Requests()) {
    std::string line = std::to_string(request.connection) + " " + request.kind;
    for (const auto& field : request.fields) {
      line += " | " + field;
    }
    std::cout << line << "\n";
  }
}

}  // namespace
}  // namespace schedconv
