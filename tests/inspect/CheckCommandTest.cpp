// check of schedconv-inspect, the real binary, on the demo project as the
// host leaves it and on projects with one thing wrong each.
#include <gtest/gtest.h>

#include <functional>

#include "E2eProject.h"
#include "InspectRun.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its content.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[entry.path().string()] = ReadFile(entry.path());
    }
  }
  return files;
}

ProcessResult Check(const E2eProject& project) {
  return RunInspect({"check", project.dir().string()}, project.Environment());
}

TEST(CheckCommandTest, DemoProjectIsAllOkAndLeftAsItWas) {
  const E2eProject project;
  project.UseDemoProject();
  const auto before = Snapshot(project.root());
  const ProcessResult result = Check(project);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 14U) << result.out;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("ok      ", 0), 0U) << line;
  }
  for (const char* subject :
       {"project:", "settings:", "registry: SourceDir = ", "areas:", "database:", "connection:",
        "table G:", "table J:", "table QSum:", "table C:", "table SUMSPN:",
        "items: 30 in G, 27 of them", "scheduler:"}) {
    EXPECT_NE(result.out.find("ok      " + std::string(subject)), std::string::npos) << subject;
  }
  EXPECT_NE(result.out.find("base name PRJ1, detail level Detail (general summary off), week "
                            "starts MONDAY, 5 workdays, calendar record \"C  121526   1  51\" for "
                            "mode 0, \"C   31527   1  51\" for mode 1"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("2 codes selected: '  1', '  3'"), std::string::npos);
  EXPECT_EQ(Snapshot(project.root()), before);
  EXPECT_EQ(project.SchedulerRecord(), "");
}

struct BrokenCase {
  const char* name;
  std::function<void(const E2eProject&)> breakIt;
  int exitCode;
  std::string finding;  // the start of a line of the output
};

class BrokenProjectTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenProjectTest, FindsTheOneThingWrong) {
  const E2eProject project;
  project.UseDemoProject();
  GetParam().breakIt(project);
  const auto before = Snapshot(project.root());
  const ProcessResult result = Check(project);
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.out << result.err;
  bool found = false;
  std::size_t notOk = 0;
  for (const std::string& line : Lines(result.out)) {
    found = found || line.rfind(GetParam().finding, 0) == 0;
    notOk += line.rfind("ok      ", 0) == 0 ? 0U : 1U;
  }
  EXPECT_TRUE(found) << result.out;
  EXPECT_GE(notOk, 1U);
  EXPECT_EQ(Snapshot(project.root()), before);
  EXPECT_EQ(project.SchedulerRecord(), "");
}

void Remove(const E2eProject& project, const std::string& name) {
  fs::remove(project.dir() / name);
}

INSTANTIATE_TEST_SUITE_P(
    Projects, BrokenProjectTest,
    ::testing::Values(
        BrokenCase{"MissingSettingsFile", [](const auto& p) { Remove(p, "sch0000.tmp"); }, 1,
                   "error   settings: "},
        BrokenCase{"TwoCharacterBaseName",
                   [](const auto& p) { p.WriteSettings(ReplaceAll(kDemoSettings, "PRJ1", "AB")); },
                   1, "error   settings: "},
        BrokenCase{
            "LongBaseNameIsCut",
            [](const auto& p) { p.WriteSettings(ReplaceAll(kDemoSettings, "PRJ1", "PRJ1XY")); }, 0,
            "warning settings: "},
        BrokenCase{
            "UnknownWeekday",
            [](const auto& p) { p.WriteSettings(ReplaceAll(kDemoSettings, "MONDAY", "FUNDAY")); },
            0, "warning settings: "},
        BrokenCase{"MonthInSmallLetters",
                   [](const auto& p) { p.WriteSettings(ReplaceAll(kDemoSettings, "MAR", "Mar")); },
                   0, "warning settings: "},
        BrokenCase{"NoSourceDir", [](const auto& p) { p.WriteRegistry(std::nullopt); }, 1,
                   "error   registry: SourceDir"},
        BrokenCase{"NoScheduler", [](const auto& p) { fs::remove(p.InstallDir() / "span"); }, 1,
                   "error   scheduler: "},
        BrokenCase{"SchedulerNotExecutable",
                   [](const auto& p) {
                     fs::permissions(p.InstallDir() / "span",
                                     fs::perms::owner_read | fs::perms::owner_write);
                   },
                   1, "error   scheduler: "},
        BrokenCase{"NoAreaFile", [](const auto& p) { Remove(p, "sch0001.tmp"); }, 0,
                   "warning areas: "},
        BrokenCase{"AreaOfNoItem", [](const auto& p) { p.WriteAreas("  1\r\n  7\r\n"); }, 0,
                   "warning areas: the code '  7' is the area of no item"},
        BrokenCase{"MissingTable", [](const auto& p) { p.ModifyDatabase("DROP TABLE J"); }, 1,
                   "error   table J: missing"},
        BrokenCase{"MissingColumn",
                   [](const auto& p) { p.ModifyDatabase("ALTER TABLE G DROP COLUMN hrspda"); }, 1,
                   "error   table G: has no column hrspda"},
        BrokenCase{"TextInANumberColumn",
                   [](const auto& p) {
                     p.ModifyDatabase(
                         "ALTER TABLE QSum RENAME COLUMN mcost TO mcost_before;"
                         "ALTER TABLE QSum ADD COLUMN mcost TEXT");
                   },
                   0, "warning table QSum: column mcost is declared TEXT"},
        BrokenCase{"BrokenSummaryTable",
                   [](const auto& p) { p.ModifyDatabase("CREATE TABLE SUMSPN (acttyp INTEGER)"); },
                   1, "error   table SUMSPN: "},
        BrokenCase{"NoDatabaseAndNoServer",
                   [](const auto& p) {
                     Remove(p, "REPORTS.sqlite");
                     p.WriteRegistry(p.InstallDir().string(),
                                     "127.0.0.1," + std::to_string(ClosedLoopbackPort()));
                   },
                   1, "error   database: does not open"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CheckCommandTest, NoProjectDirectory) {
  const TempDir dir;
  const ProcessResult result = RunInspect({"check", (dir.path() / "none").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out,
            "error   project: " + (dir.path() / "none").string() + " is no directory\n");
}

}  // namespace
}  // namespace schedconv::test
