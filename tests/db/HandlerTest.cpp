// The database handler: the detach batch, the project directory copy, and the
// connection's life inside the handler.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "SqliteFixture.h"
#include "db/CScheduleDBHandler.h"
#include "db/CScheduleRecordset.h"
#include "support/TestSupport.h"

namespace schedconv {
namespace {

// The batch around an empty name: 113 characters; the name appears twice.
constexpr std::size_t kBatchWithoutName = 113;
constexpr std::size_t kBatchCapacity = 255;

TEST(DetachBatchText, NameIsQuotedAsAnIdentifierAndAsAUnicodeLiteral) {
  const std::pair<const char*, const char*> cases[] = {
      {"XJV120_PC01_jdoe_P1",
       "USE master; ALTER DATABASE [XJV120_PC01_jdoe_P1] SET SINGLE_USER WITH ROLLBACK "
       "IMMEDIATE; EXEC master.dbo.sp_detach_db @dbname = N'XJV120_PC01_jdoe_P1'"},
      {"a]b",
       "USE master; ALTER DATABASE [a]]b] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; EXEC "
       "master.dbo.sp_detach_db @dbname = N'a]b'"},
      {"]]",
       "USE master; ALTER DATABASE []]]]] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; EXEC "
       "master.dbo.sp_detach_db @dbname = N']]'"},
      {"o'neil",
       "USE master; ALTER DATABASE [o'neil] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; EXEC "
       "master.dbo.sp_detach_db @dbname = N'o''neil'"},
      {"''",
       "USE master; ALTER DATABASE [''] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; EXEC "
       "master.dbo.sp_detach_db @dbname = N''''''"},
      {"x'; DROP DATABASE y; --",
       "USE master; ALTER DATABASE [x'; DROP DATABASE y; --] SET SINGLE_USER WITH ROLLBACK "
       "IMMEDIATE; EXEC master.dbo.sp_detach_db @dbname = N'x''; DROP DATABASE y; --'"},
      {"Plant A [1]",
       "USE master; ALTER DATABASE [Plant A [1]]] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; "
       "EXEC master.dbo.sp_detach_db @dbname = N'Plant A [1]'"},
  };
  for (const auto& [name, batch] : cases) {
    EXPECT_EQ(DetachBatchText(name), batch);
  }
}

TEST(DetachBatchText, EmptyWhenBeyond255Characters) {
  ASSERT_EQ(DetachBatchText("").size(), kBatchWithoutName);
  const std::size_t half = (kBatchCapacity - kBatchWithoutName) / 2;  // 71
  const std::string fits(half, 'n');
  EXPECT_EQ(DetachBatchText(fits).size(), kBatchCapacity);
  EXPECT_EQ(DetachBatchText(fits + "n"), "");
  // A closing bracket doubles in the identifier, an apostrophe in the literal.
  EXPECT_EQ(DetachBatchText(std::string(half - 2, 'n') + "]").size(), kBatchCapacity - 1);
  EXPECT_EQ(DetachBatchText(std::string(half - 1, 'n') + "]"), "");
  EXPECT_EQ(DetachBatchText(std::string(half - 1, 'n') + "'"), "");
}

TEST(DetachDatabase, RefusesANameTooLongForTheBatch) {
  test::UseTestOdbcDrivers();
  CScheduleDBHandler handler;
  const std::string name(200, 'n');
  testing::internal::CaptureStderr();
  EXPECT_EQ(handler.DetachDatabase(name), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string beginning =
      ("USE master; ALTER DATABASE [" + name +
       "] SET SINGLE_USER WITH ROLLBACK IMMEDIATE; EXEC master.dbo.sp_detach_db @dbname = N'" +
       name + "'")
          .substr(0, kBatchCapacity);
  EXPECT_EQ(std::string(handler.Database().ReportText()),
            "Error:\nCode = 80070057\nCode meaning = The parameter is incorrect.\n"
            "Source = (null)\nDescription = (null)\n\nQuery:" +
                beginning);
  EXPECT_TRUE(handler.Database().HasUnshownReport());
}

class HandlerTest : public test::SqliteTest {};

TEST_F(HandlerTest, DetachBatchGoesToTheServerAsOneStatement) {
  // SQLite knows no USE: the failure shows that the whole batch was executed.
  CScheduleDBHandler handler;
  ASSERT_EQ(handler.OpenDatabase(ConnectionString()), 1);
  EXPECT_EQ(handler.DetachDatabase("P1"), 0);
  const std::string report = handler.Database().ReportText();
  EXPECT_NE(report.find("Source = [SQLite]\n"), std::string::npos);
  EXPECT_NE(report.find("\n\nQuery:" + DetachBatchText("P1")), std::string::npos);
  EXPECT_EQ(handler.Database().IsOpen(), 1);
}

TEST(ProjectDirectory, CopiedUpTo259CharactersAndAlwaysTerminated) {
  CScheduleDBHandler handler;
  EXPECT_STREQ(handler.ProjectDirectory(), "");
  const std::string exact(259, 'd');
  handler.SetProjectDirectory(exact);
  EXPECT_EQ(handler.ProjectDirectory(), exact);
  handler.SetProjectDirectory(exact + "overflow");
  EXPECT_EQ(handler.ProjectDirectory(), exact);
  handler.SetProjectDirectory("C:\\Est\\Projects\\P1");
  EXPECT_STREQ(handler.ProjectDirectory(), "C:\\Est\\Projects\\P1");
  EXPECT_EQ(std::memchr(handler.ProjectDirectory(), 'd', 260), nullptr);  // nothing left over
}

TEST_F(HandlerTest, OpensClosesAndTheConnectionGoesWithTheHandler) {
  {
    CScheduleDBHandler handler;
    ASSERT_EQ(handler.OpenDatabase(ConnectionString()), 1);
    EXPECT_EQ(handler.Database().DbmsName(), "SQLite");
    EXPECT_GE(test::DescriptorsOpenOn(database_), 1);
    handler.CloseDatabase();
    EXPECT_EQ(test::DescriptorsOpenOn(database_), 0);
    handler.CloseDatabase();  // once closed, closing again does nothing
    EXPECT_EQ(handler.OpenDatabase(ConnectionString()), 1);
  }
  // The run ended early without CloseDatabase: the destructor closed it.
  EXPECT_EQ(test::DescriptorsOpenOn(database_), 0);
}

TEST_F(HandlerTest, EarlyEndsDestroyTheHandlerQuietly) {
  testing::internal::CaptureStderr();
  {
    CScheduleDBHandler handler;  // no connection string opened
    EXPECT_EQ(handler.OpenDatabase(test::SqliteConnectionString(directory_.path() / "none")), 0);
  }
  {
    CScheduleDBHandler handler;  // a statement failed, its report kept
    ASSERT_EQ(handler.OpenDatabase(ConnectionString()), 1);
    EXPECT_EQ(handler.Database().Execute("DELETE FROM nosuch"), 0);
    CScheduleRecordset recordset(handler.Database());
    ASSERT_EQ(recordset.Open("SELECT id FROM t"), 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(test::DescriptorsOpenOn(database_), 0);
}

}  // namespace
}  // namespace schedconv
