#include "handoff/HeaderFile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace schedconv {
namespace {

const std::string kLine1 = "ZUNAR-TSS                      R\r\n";
const std::string kTag = "T1" + std::string(21, ' ');
const std::string kCalendar = "C   229 24   1  51";

struct TitleCase {
  std::string title;
  std::string line2;
};

class HeaderTextTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(HeaderTextTest, ThreeLinesWithTheTitleInItsField) {
  EXPECT_EQ(HeaderFileText(GetParam().title, kCalendar),
            kLine1 + GetParam().line2 + "\r\n" + kCalendar + "\r\n");
}

const std::string k44(44, 'x');
const std::string k75 = std::string(44, 'a') + std::string(31, 'b');

INSTANTIATE_TEST_SUITE_P(
    Titles, HeaderTextTest,
    ::testing::Values(TitleCase{"", kTag}, TitleCase{"Plant A 10", kTag + "Plant A 10"},
                      TitleCase{std::string(43, 'y'), kTag + std::string(43, 'y')},
                      TitleCase{k44, kTag + k44 + std::string(33, ' ')},
                      TitleCase{k75, kTag + std::string(44, 'a') + std::string(33, ' ')}));

// A line break, tab or other control character in the title would add a
// line or move columns: each is written as a blank. Bytes of 0x80 and above
// are text of the code page and stay.
TEST(HeaderTextTest, ControlCharactersOfTheTitleAreWrittenAsBlanks) {
  const std::string title = "Pump\r\nStation\tA\x01\x1f\x7f\xe9nd\x80";
  const std::string text = HeaderFileText(title, kCalendar);
  EXPECT_EQ(text, kLine1 + kTag + "Pump  Station A   \xe9nd\x80\r\n" + kCalendar + "\r\n");
  std::size_t lineEnds = 0;
  for (const char c : text) {
    lineEnds += c == '\n' ? 1U : 0U;
  }
  EXPECT_EQ(lineEnds, 3U);
  // A title that fills the field with control characters keeps the 100 columns.
  const std::string breaks(44, '\n');
  EXPECT_EQ(HeaderFileText(breaks, kCalendar),
            kLine1 + kTag + std::string(44 + 33, ' ') + "\r\n" + kCalendar + "\r\n");
}

TEST(HeaderTextTest, LinesHaveTheirFixedLengths) {
  const std::string text = HeaderFileText(k75, kCalendar);
  EXPECT_EQ(text.find("\r\n"), 32U);
  EXPECT_EQ(text.find("\r\n", 34) - 34, 100U);
}

namespace fs = std::filesystem;

TEST(HeaderFileTest, WritesAndReplacesTheFileLeavingNothingElse) {
  const test::TempDir project;
  const fs::path path = project.path() / "PRJ1.ZUN";
  test::WriteFile(path, std::string(500, 'o'));
  // What an interrupted earlier writer left beside it.
  test::WriteFile(project.path() / "~PRJ1.ZUN", "torn");
  ASSERT_EQ(WriteHeaderFile("Title", kCalendar, path.string(), nullptr), 1);
  EXPECT_EQ(test::ReadFile(path), kLine1 + kTag + "Title\r\n" + kCalendar + "\r\n");
  EXPECT_FALSE(fs::exists(project.path() / "~PRJ1.ZUN"));
}

TEST(HeaderFileTest, UnopenablePathShowsTheNoticeAndReturns0) {
  const test::TempDir project;
  const std::string path = (project.path() / "missing" / "PRJ1.ZUN").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteHeaderFile("T", kCalendar, path, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Could not open " + path + " for writting\n");
}

// Only a regular file is replaced: a FIFO or a folder of that name stays.
TEST(HeaderFileTest, WhatIsNotARegularFileIsNotReplaced) {
  const test::TempDir project;
  const fs::path fifo = project.path() / "FIFO.ZUN";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = project.path() / "DIRS.ZUN";
  fs::create_directory(folder);
  for (const fs::path& path : {fifo, folder}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteHeaderFile("T", kCalendar, path.string(), nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Could not open " + path.string() + " for writting\n");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(project.path()), fs::directory_iterator()), 2);
}

// A symbolic link stays a link; the file it leads to gets the new header.
TEST(HeaderFileTest, ALinkKeepsLeadingToTheReplacedFile) {
  const test::TempDir project;
  const test::TempDir elsewhere;
  const fs::path target = elsewhere.path() / "PRJ1.ZUN";
  test::WriteFile(target, "earlier");
  const fs::path link = project.path() / "PRJ1.ZUN";
  fs::create_symlink(target, link);
  ASSERT_EQ(WriteHeaderFile("T", kCalendar, link.string(), nullptr), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(test::ReadFile(target), kLine1 + kTag + "T\r\n" + kCalendar + "\r\n");
}

// A write cut short by a file size limit: the notice, and the earlier file
// as it was. The limit leaves room for the captured notice, not for the
// header of 155 bytes.
TEST(HeaderFileTest, AFailedWriteKeepsTheEarlierFileAndRemovesTheNewOne) {
  const test::TempDir project;
  const fs::path path = project.path() / "PRJ1.ZUN";
  test::WriteFile(path, "earlier header");
  int result = 0;
  testing::internal::CaptureStderr();
  {
    const test::FileSizeLimit limit(120);
    result = WriteHeaderFile(k44, kCalendar, path.string(), nullptr);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Could not write " + path.string() + "\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(test::ReadFile(path), "earlier header");
  EXPECT_FALSE(fs::exists(project.path() / "~PRJ1.ZUN"));
}

}  // namespace
}  // namespace schedconv
