// The check and the run read one settings file alike: on each file of a
// table, the real schedconv-inspect check and the real converter, each
// started as a process on the same project, come to the same base name and
// the same end.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "E2eProject.h"
#include "InspectRun.h"
#include "support/TestSupport.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

// The text between `before` and the next `after` in `text`; empty when absent.
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t start = text.find(before);
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t from = start + before.size();
  const std::size_t end = text.find(after, from);
  return end == std::string::npos ? std::string{} : text.substr(from, end - from);
}

// What the run did with the settings file, in words both sides can be put in.
std::string RunOutcome(const E2eProject& project) {
  const ProcessResult result = project.RunMode(0);
  const std::string settings = (project.dir() / "sch0000.tmp").string();
  const std::string cause =
      Between(result.err, "OnNewSchedule-Could not open: " + settings + "\nError:", "\n");
  if (!cause.empty()) {
    return "not read, cause " + cause;
  }
  const std::string refused = Between(result.err, "Your Project base (root) name is '", "'");
  if (result.err.find("Your Project base (root) name is ") != std::string::npos) {
    return "stops at the base name '" + refused + "'";
  }
  // The scheduler's record: "<argc>\n<target>\n", the target ending in the base name.
  const std::string record = project.SchedulerRecord();
  const std::string target = Between(record, "\n", "\n");
  if (target.empty()) {
    return "no scheduler started: " + result.err;
  }
  const std::string baseName = target.substr(target.find_last_of('/') + 1);
  if (!project.Exists(baseName + ".ZUN") || !project.Exists(baseName + ".sum")) {
    return "no hand-off files for " + baseName;
  }
  return "hands off as " + baseName;
}

// What the check says the run would do with it.
std::string CheckOutcome(const E2eProject& project) {
  const ProcessResult result = RunInspect({"check", project.dir().string()}, project.Environment());
  const std::string cause = Between(result.out, "cannot be opened (Error:", ")");
  if (!cause.empty()) {
    return "not read, cause " + cause;
  }
  if (result.out.find("field 1: the base name is '") != std::string::npos) {
    return "stops at the base name '" + Between(result.out, "field 1: the base name is '", "'") +
           "'";
  }
  const std::string baseName = Between(result.out, ": base name ", ", detail level");
  if (baseName.empty()) {
    return "no settings finding: " + result.out;
  }
  return "hands off as " + baseName;
}

struct SettingsCase {
  const char* name;
  std::function<void(const E2eProject&)> write;
  std::string outcome;
};

class CheckAgreesWithRunTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(CheckAgreesWithRunTest, OnTheBaseNameAndTheEnd) {
  const E2eProject project;
  project.UseDemoProject();
  GetParam().write(project);
  const std::string check = CheckOutcome(project);  // the check first: it changes nothing
  const std::string run = RunOutcome(project);
  EXPECT_EQ(check, run);
  EXPECT_EQ(run, GetParam().outcome);
}

std::string Demo(const std::string& baseName) {
  return ReplaceAll(kDemoSettings, "PRJ1", baseName);
}

INSTANTIATE_TEST_SUITE_P(
    SettingsFiles, CheckAgreesWithRunTest,
    ::testing::Values(
        SettingsCase{"ByteOrderMark",
                     [](const auto& p) { p.WriteSettings("\xEF\xBB\xBF" + Demo("PRJ1")); },
                     "hands off as PRJ1"},
        SettingsCase{"ShortBaseName", [](const auto& p) { p.WriteSettings(Demo("AB")); },
                     "stops at the base name 'AB'"},
        SettingsCase{"BaseNameWithAPeriod", [](const auto& p) { p.WriteSettings(Demo("AB.C")); },
                     "stops at the base name 'AB'"},
        SettingsCase{"LongBaseName", [](const auto& p) { p.WriteSettings(Demo("PRJ1XY")); },
                     "hands off as PRJ1"},
        SettingsCase{"ZeroByteInTheBaseName",
                     [](const auto& p) { p.WriteSettings(Demo(std::string("PR\0J1", 5))); },
                     "stops at the base name 'PR'"},
        SettingsCase{"ZeroByteAfterTheBaseName",
                     [](const auto& p) { p.WriteSettings(Demo(std::string("PRJ2\0", 5))); },
                     "hands off as PRJ2"},
        SettingsCase{"Fifo",
                     [](const auto& p) {
                       const fs::path path = p.dir() / "sch0000.tmp";
                       fs::remove(path);
                       ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                     },
                     "not read, cause 5"}),
    [](const auto& param) { return std::string(param.param.name); });

// The items areas can select are the same items to the check, which counts
// them, and to the run, whose reset of the area flags writes them, also where
// the estimate keeps its activity types as text: ' 7' is activity type 7 to
// both (compared as text, it would lie below '1').
TEST(CheckAgreesWithRunOnItemsTest, ActivityTypesKeptAsText) {
  const E2eProject project;
  project.UseDemoProject();
  project.ModifyDatabase(
      "ALTER TABLE G RENAME TO G_numbers;"
      "CREATE TABLE G (ceseq INTEGER, acttyp TEXT, actsrt INTEGER, actseq INTEGER, "
      "actcoa INTEGER, noitem INTEGER, npct01 INTEGER, npct02 INTEGER, npct03 INTEGER, "
      "npct04 INTEGER, npct05 INTEGER, npct06 INTEGER, npct07 INTEGER, npct08 INTEGER, "
      "npct09 INTEGER, npct10 INTEGER, npct11 INTEGER, npct12 INTEGER, scharea INTEGER, "
      "daypwk INTEGER, shifts INTEGER, hrspda FLOAT);"
      "INSERT INTO G SELECT * FROM G_numbers; DROP TABLE G_numbers;"
      "UPDATE G SET acttyp = ' 7' WHERE ceseq = (SELECT MIN(ceseq) FROM G WHERE acttyp = '10');"
      "UPDATE G SET scharea = 9;");
  const auto count = [&](const std::string& sql) {
    return QuerySqlite(project.Database(), sql).at(0);
  };
  ASSERT_EQ(count("SELECT COUNT(*) FROM G WHERE acttyp = ' 7' AND typeof(acttyp) = 'text'"), "1");
  // Compared as text, the item of activity type ' 7' would not count.
  const std::string asText = count(
      "SELECT COUNT(*) FROM G, QSum WHERE G.ceseq = QSum.ceseq AND G.acttyp BETWEEN 1 AND 90");

  const ProcessResult check = RunInspect({"check", project.dir().string()}, project.Environment());
  const std::string counted = Between(check.out, "items: 30 in G, ", " of them");
  const ProcessResult run = project.RunMode(0);
  ASSERT_NE(project.SchedulerRecord(), "") << run.err;
  const std::string written = count("SELECT COUNT(*) FROM G WHERE scharea <> 9");

  EXPECT_EQ(counted, written) << check.out;
  EXPECT_EQ(written, "27");
  EXPECT_EQ(asText, "26");
}

}  // namespace
}  // namespace schedconv::test
