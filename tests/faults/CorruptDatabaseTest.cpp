// A project database damaged on disk: truncated, emptied, overwritten, random
// bytes. The run ends with a notice, exits with 0, leaves the damaged file as
// it found it and keeps the files of the earlier complete run. A file whose
// schema cannot be read is a failed connection: the run ends at the open,
// before any area is flagged, and the diagnostic log says what the engine
// found and, in words, what that comes to. Damage inside one table's pages
// is met only by the statement that reads them: what the statements before
// it did stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kPageSize = 4096;

constexpr char kFailedConnection[] = "Failed to open database connection";

struct Damage {
  const char* name;
  void (*apply)(const fs::path& database);
  const char* reason;  // what the engine says about the database
  bool failsToOpen;    // the schema cannot be read: the connection fails
  // What the log says that comes to, with SQLite's library (the ODBC
  // driver's reports are not told apart); empty when nothing.
  const char* words;
};

constexpr char kNoDatabase[] =
    "it is no SQLite database: it does not begin with SQLite's header \"SQLite format 3\"";
constexpr char kDamagedHeader[] =
    "its header is damaged: it begins with SQLite's \"SQLite format 3\", but the rest of its "
    "first 100 bytes are not as SQLite writes them";
constexpr char kDamaged[] =
    "it is damaged: its header is sound, but its schema or its pages are not";

void Overwrite(const fs::path& database, std::uintmax_t from, std::uintmax_t length) {
  std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(from));
  const std::string garbage(length, '\xAB');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

void RandomBytes(const fs::path& database) {
  std::ofstream file(database, std::ios::binary | std::ios::trunc);
  std::uint32_t state = 0x2545F491U;  // a fixed sequence: the same file every run
  for (int i = 0; i < 64 * 1024; ++i) {
    state ^= state << 13U;
    state ^= state >> 17U;
    state ^= state << 5U;
    file.put(static_cast<char>(state & 0xFFU));
  }
}

const Damage kDamages[] = {
    {"TruncatedToItsFirstPage", [](const fs::path& db) { fs::resize_file(db, kPageSize); },
     "database disk image is malformed", true, kDamaged},
    {"TruncatedInsideItsFirstPage", [](const fs::path& db) { fs::resize_file(db, 1000); },
     "database disk image is malformed", true, kDamaged},
    {"EmptiedToZeroBytes", [](const fs::path& db) { fs::resize_file(db, 0); }, "no such table: G",
     false, ""},
    {"PagesAfterTheFirstOverwritten",
     [](const fs::path& db) { Overwrite(db, kPageSize, fs::file_size(db) - kPageSize); },
     "database disk image is malformed", false, kDamaged},
    {"HeaderOverwritten", [](const fs::path& db) { Overwrite(db, 0, 100); },
     "file is not a database", true, kNoDatabase},
    {"HeaderOverwrittenPastItsFirst16Bytes", [](const fs::path& db) { Overwrite(db, 16, 84); },
     "file is not a database", true, kDamagedHeader},
    {"RandomBytes", RandomBytes, "file is not a database", true, kNoDatabase},
};

class CorruptDatabaseTest : public ::testing::TestWithParam<Damage> {};

TEST_P(CorruptDatabaseTest, EndsWithANoticeAndChangesNothing) {
  E2eProject project;
  project.UseDemoProject();
  const HandedOffFiles earlier = RunCompleteHandOff(project, 0);
  GetParam().apply(project.Database());
  const std::string damaged = ReadFile(project.Database());

  const fs::path log = project.root() / "schedconv.log";
  project.AddEnvironment({{"SCHEDCONV_LOG", log.string()}});
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Occurrences(result.err, "Error:\n") + Occurrences(result.err, "schedconv: "), 1U)
      << "exactly one notice: " << result.err;
  const std::string logText = ReadFile(log);
  if (GetParam().failsToOpen) {
    EXPECT_NE(result.err.find(kFailedConnection), std::string::npos) << result.err;
    EXPECT_NE(logText.find(std::string("ms: ") + GetParam().reason), std::string::npos)
        << "the log says why the connection failed: " << logText;
    EXPECT_EQ(logText.find("statement reset area flags"), std::string::npos) << logText;
    EXPECT_EQ(logText.find(std::string("database: the project's own database did not open: ") +
                           GetParam().words + "\n") != std::string::npos,
              !ThroughOdbcDriver())
        << logText;
  } else {
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(kFailedConnection), std::string::npos) << result.err;
    const std::string because = "database: the statement failed because ";
    const bool explained = *GetParam().words != '\0' && !ThroughOdbcDriver();
    EXPECT_EQ(logText.find(because) != std::string::npos, explained) << logText;
    if (explained) {
      EXPECT_NE(logText.find(because + GetParam().words + "\n"), std::string::npos) << logText;
    }
  }
  EXPECT_EQ(project.SchedulerRecord(), "");
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
  EXPECT_EQ(ReadFile(project.Database()), damaged) << "the run wrote to a damaged database";
}

// The one page of table C, which only the title query reads, after the
// summary table is rebuilt and Reports.sum emptied: the areas stay flagged
// in G, SUMSPN holds this run's rows, Reports.sum is empty (its writer empties
// it first), the title query's error report is the one notice, and the
// hand-off files stay as the earlier run left them.
TEST(CorruptTablePageTest, IsMetWhenTheStatementThatReadsItRuns) {
  E2eProject project;
  project.UseDemoProject();
  const HandedOffFiles earlier = RunCompleteHandOff(project, 0);
  const std::string summaryTable = project.SummaryTableDump();
  const std::vector<std::string> flags = AreaFlags(project);
  // Neither the flags nor the summary table as this run makes them.
  project.ModifyDatabase("UPDATE G SET scharea = 2 WHERE scharea = 1; DELETE FROM SUMSPN;");
  ASSERT_NE(AreaFlags(project), flags);
  DamageTablePage(project, "C");

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Occurrences(result.err, "Error:\n"), 1U) << result.err;
  EXPECT_NE(result.err.find("Description = database disk image is malformed"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("FROM C WHERE origin = 'TITLE'"), std::string::npos) << result.err;
  EXPECT_EQ(AreaFlags(project), flags);
  EXPECT_EQ(project.SummaryTableDump(), summaryTable);
  EXPECT_EQ(project.Read("Reports.sum"), "");
  EXPECT_EQ(project.SchedulerRecord(), "");
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
}

INSTANTIATE_TEST_SUITE_P(Damages, CorruptDatabaseTest, ::testing::ValuesIn(kDamages),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace schedconv::test
