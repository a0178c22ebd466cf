// Every fixed capacity of the run at its limit and one past it, through the
// binary: the 259-character paths, the 5999-byte settings text, the title
// that reaches the header file, and summary records wider than 199
// characters.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

// --- Paths --------------------------------------------------------------------

// `path` extended by folders of x's to exactly `length` characters; every
// folder name stays well within the file system's limit.
fs::path PathOfLength(fs::path path, std::size_t length) {
  EXPECT_LT(path.string().size() + 1, length);
  while (path.string().size() < length) {
    const std::size_t room = length - path.string().size() - 1;  // after the separator
    path /= std::string(room > 200 ? 100 : room, 'x');
  }
  return path;
}

// A project name that makes the directory of an E2eProject exactly `length`
// characters long (its root is a fresh folder of a known length).
std::string ProjectNameOfLength(std::size_t length) {
  const fs::path root = fs::temp_directory_path() / "schedconv-e2e-XXXXXX";
  const std::string full = PathOfLength(root / "Estimates" / "Projects" / "P", length).string();
  return full.substr(root.string().size() + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
  return lines;
}

// 247 characters is the longest directory whose every file path fits 259
// characters ("/Reports.sum" and "/sch0000.tmp" add 12).
TEST(PathCapacityTest, ADirectoryOf247CharactersRunsTheWholeHandOff) {
  const E2eProject project(ProjectNameOfLength(247));
  ASSERT_EQ(project.dir().string().size(), 247U);
  project.UseDemoProject();
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(project.Read("Reports.sum"), ExpectedFile("mode0/Reports.sum"));
  EXPECT_EQ(project.Read("PRJ1.ZUN"), ExpectedFile("mode0/PRJ1.ZUN"));
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
}

struct TooLongDirectory {
  std::size_t length;
  const char* refused;  // the path the notice names: "directory" or "settings"
};

class PathRefusalTest : public ::testing::TestWithParam<TooLongDirectory> {};

// One past each limit: the run refuses with a notice naming the path and its
// length, before it reads or writes anything.
TEST_P(PathRefusalTest, RefusesWithANoticeNamingThePath) {
  const E2eProject project(ProjectNameOfLength(GetParam().length));
  ASSERT_EQ(project.dir().string().size(), GetParam().length);
  project.UseDemoProject();
  const std::vector<std::string> flags = AreaFlags(project);

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  const std::string directory = project.dir().string();
  const std::string named =
      GetParam().refused == std::string("settings") ? directory + "/sch0000.tmp" : directory;
  EXPECT_EQ(result.err.rfind("schedconv: ", 0), 0U) << result.err;
  EXPECT_EQ(Occurrences(result.err, "\n"), 1U) << result.err;
  EXPECT_NE(result.err.find("(" + std::to_string(named.size()) + "): " + named + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(project.Exists("Reports.sum"));
  EXPECT_FALSE(project.Exists("PRJ1.ZUN"));
  EXPECT_EQ(project.SchedulerRecord(), "");
  EXPECT_EQ(AreaFlags(project), flags);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PathRefusalTest,
    ::testing::Values(TooLongDirectory{248, "settings"}, TooLongDirectory{259, "settings"},
                      TooLongDirectory{260, "directory"}, TooLongDirectory{400, "directory"}),
    [](const auto& testCase) { return "Directory" + std::to_string(testCase.param.length); });

// The installation directory fills a 260-byte area: 259 characters are
// used, 260 are a failed lookup that ends the run before the database.
TEST(PathCapacityTest, AnInstallationDirectoryOf259CharactersStartsItsScheduler) {
  const E2eProject project;
  project.UseDemoProject();
  const fs::path install = PathOfLength(project.root() / "install", 259);
  ASSERT_EQ(install.string().size(), 259U);
  fs::create_directories(install);
  InstallArgumentRecordingScheduler(project, install);
  project.WriteRegistry(install.string());
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");

  project.WriteRegistry(install.string() + "/");
  ForgetSchedulerRun(project);
  const std::vector<std::string> flags = AreaFlags(project);
  const ProcessResult refused = project.RunMode(0);
  EXPECT_EQ(refused.exitCode, 0);
  EXPECT_EQ(refused.err, "schedconv: TvRegGetInstallDir() function failed for SourceDir.\nThe " +
                             std::string(kSourceDirValue) + " in the registry file " +
                             (project.root() / "registry.reg").string() +
                             " (named by SCHEDCONV_REGISTRY) has 260 characters, more than the "
                             "259 it may hold. Set it to the folder that holds the scheduler "
                             "span.\n");
  EXPECT_EQ(project.SchedulerRecord(), "");
  EXPECT_EQ(AreaFlags(project), flags);
}

// --- Settings text --------------------------------------------------------------

// Settings whose calendar year, the last field, is zeros, a "2" and then
// "6" up to the end of the file; the "2" lies just before the 5999th byte.
// A file of 5999 bytes ends in "26"; in a longer one the first "6" is its
// 6000th byte, so the year reads 2 when only the first 5999 bytes count.
std::string SettingsOfSize(std::size_t fileSize) {
  const std::string fields = "PRJ1\t1\tDetail\tMONDAY\t5\t15\tMAR\t27\t10\tJUN\t";
  const std::size_t two = std::min<std::size_t>(fileSize, 6000) - 2;
  std::string text = fields + std::string(two - fields.size(), '0') + "2";
  text.resize(fileSize, '6');
  return text;
}

struct SettingsSize {
  std::size_t bytes;
  const char* calendarRecord;
};

class SettingsCapacityTest : public ::testing::TestWithParam<SettingsSize> {};

TEST_P(SettingsCapacityTest, OnlyTheFirst5999BytesCount) {
  const E2eProject project;
  project.UseDemoProject();
  project.WriteSettings(SettingsOfSize(GetParam().bytes));
  ASSERT_EQ(fs::file_size(project.dir() / "sch0000.tmp"), GetParam().bytes);
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> header = Lines(project.Read("PRJ1.ZUN"));
  ASSERT_EQ(header.size(), 3U);
  EXPECT_EQ(header[2], GetParam().calendarRecord);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SettingsCapacityTest,
                         ::testing::Values(SettingsSize{5999, "C   61026   1  51"},
                                           SettingsSize{6000, "C   610 2   1  51"},
                                           SettingsSize{6001, "C   610 2   1  51"},
                                           SettingsSize{1 << 20, "C   610 2   1  51"}),
                         [](const auto& testCase) {
                           return "Bytes" + std::to_string(testCase.param.bytes);
                         });

// --- Title ----------------------------------------------------------------------

std::string Title(std::size_t length) {
  std::string title;
  for (std::size_t i = 0; i < length; ++i) {
    title.push_back(static_cast<char>('A' + i % 26));
  }
  return title;
}

class TitleCapacityTest : public ::testing::TestWithParam<std::size_t> {};

// Line 2 of the header carries the first 44 characters of the title, followed
// by 33 blanks when it fills them, whatever the title's length in table C.
TEST_P(TitleCapacityTest, HeaderLine2CarriesTheFirst44Characters) {
  const E2eProject project;
  project.UseDemoProject();
  const std::string title = Title(GetParam());
  project.ModifyDatabase("DELETE FROM C WHERE origin = 'TITLE'; INSERT INTO C VALUES ('" + title +
                         "', 'TITLE');");
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> header = Lines(project.Read("PRJ1.ZUN"));
  ASSERT_EQ(header.size(), 3U);
  const std::string shown = title.substr(0, 44);
  EXPECT_EQ(header[1],
            "T1" + std::string(21, ' ') + shown + std::string(shown.size() == 44 ? 33 : 0, ' '));
}

INSTANTIATE_TEST_SUITE_P(Lengths, TitleCapacityTest,
                         ::testing::Values(43U, 44U, 45U, 99U, 100U, 150U, 5000U),
                         [](const auto& testCase) {
                           return "Title" + std::to_string(testCase.param);
                         });

// --- Records wider than 199 characters --------------------------------------------

constexpr const char* kIntMax = "2147483647";
constexpr const char* kIntMin = "-2147483648";

// The calendar fields of every record: daypwk, shifts and hrspda 1e20.
std::string CalendarFields() {
  std::array<char, 64> hours{};
  std::snprintf(hours.data(), hours.size(), "%4.1f", 1e20);
  return std::string("1 0") + kIntMin + kIntMax + hours.data();
}

// One item whose every value is far wider than its field.
constexpr const char* kWideEstimate = R"SQL(
INSERT INTO G VALUES (1, 10, 2147483647, 500, -2147483648, -2147483648,
  2147483647, -2147483648, 2147483647, -2147483648, 2147483647, -2147483648,
  2147483647, -2147483648, 2147483647, -2147483648, 2147483647, -2147483648,
  NULL, -2147483648, 2147483647, 1e20);
INSERT INTO QSum VALUES (1, 123456789.5, -1234567890.75, 2147483647.9, 'EST  1   ');
INSERT INTO C VALUES ('Wide values', 'TITLE');
)SQL";

TEST(RecordCapacityTest, ValuesFarWiderThanTheirFieldsWidenTheRecordAndNothingIsCut) {
  const E2eProject project;
  project.CreateDatabase(kWideEstimate);
  project.WriteSettings(kDemoSettings);
  project.InstallRecordingScheduler();
  const ProcessResult result = project.RunMode(1);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");

  const std::string zeros = "      0";
  std::string seed =
      " 009000120"
      "1"
      "       0"
      "        0"
      "        0"
      " 0";
  for (int k = 0; k < 20; ++k) {
    seed += zeros;
  }
  seed += CalendarFields();
  std::string wide = std::string("10") + kIntMax + kIntMin + "1" + "1234567895" + "-1234567890" +
                     kIntMax + kIntMin;
  for (int k = 0; k < 12; ++k) {
    wide += k % 2 == 0 ? kIntMax : kIntMin;
  }
  for (int k = 0; k < 8; ++k) {
    wide += zeros;
  }
  wide += CalendarFields();
  ASSERT_GT(wide.size(), 199U);

  const std::vector<std::string> records = Lines(project.Read("Reports.sum"));
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0], seed);
  EXPECT_EQ(records[1], wide);
  EXPECT_EQ(project.Read("PRJ1.sum"), project.Read("Reports.sum"));
}

}  // namespace
}  // namespace schedconv::test
