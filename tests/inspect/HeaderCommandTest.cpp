// header of schedconv-inspect, the real binary, on the demo's header file and
// on damaged ones.
#include <gtest/gtest.h>

#include "InspectRun.h"
#include "handoff/HeaderFile.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

TEST(HeaderCommandTest, DemoHeaderNamedCheckedAndSpelledOut) {
  const std::string path =
      (fs::path(SCHEDCONV_TEST_SOURCE_DIR) / "e2e" / "expected" / "mode0" / "PRJ1.ZUN").string();
  const ProcessResult result = RunInspect({"header", path});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  // The whole output is compared, so wording, order and alignment are fixed here. The record "C
  // 121526   1  51" parts into month 12, day 15, year 26, calendar value 1, 5 workdays and week
  // start 1. The title counts 30 characters with its blanks.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "line 1  identification   ok       \"ZUNAR-TSS                      R\"",
                "line 2  title            ok       \"Riverside Pump Station Upgrade\" (30 of 44 "
                "columns)",
                "line 3  calendar record  ok       \"C  121526   1  51\"",
                "        calendar date   15 DEC 2026 (2026-12-15), a Tuesday",
                "        calendar value  1", "        workdays        5 per week",
                "        week starts on  MONDAY (1)"}));
}

struct HeaderCase {
  const char* name;
  std::string content;
  // 1 when a line is in error or the file's form is wrong; a warning, or a date that cannot be
  // settled, leaves it at 0.
  int exitCode;
  std::string verdictLine;  // the start of an output line
  std::string message;      // on standard error after the path; empty for none
};

class HeaderCaseTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCaseTest, CheckedLineByLine) {
  const TempDir dir;
  const fs::path file = dir.path() / "PRJ1.ZUN";
  // Written byte for byte from the case, since line ends and zero bytes are part of what is
  // tested.
  WriteFile(file, GetParam().content);
  const ProcessResult result = RunInspect({"header", file.string()});
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.out << result.err;
  // Left empty where a case does not fix a verdict line, as for binary content.
  if (!GetParam().verdictLine.empty()) {
    EXPECT_NE(result.out.find(GetParam().verdictLine), std::string::npos) << result.out;
  }
  if (GetParam().message.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    // The message must follow the path directly, so the line number at its start is tested as
    // well.
    EXPECT_NE(result.err.find(file.string() + GetParam().message), std::string::npos) << result.err;
  }
}

const std::string kCalendar = "C   22924   1  51";  // 29 FEB 24
// Exactly as long as the title field, so one more character must be cut.
const std::string k44(44, 'x');

// FullTitle passes 47 characters, of which 44 remain. FullTitleWithoutItsBlanks inserts 44
// characters at offset 57: 34 for the first line with its CR LF and 23 for what stands before the
// title. Since nothing is removed, the line grows too long. In FourDigitYear, 152027 is day 15 of
// 2027 or day 1520 of 27. LfLineEnds shows that a record can be ok while its line end is an error.
// Binary gives its length, 6, because the literal holds zero bytes; the first is the fourth
// character.
INSTANTIATE_TEST_SUITE_P(
    Files, HeaderCaseTest,
    ::testing::Values(
        HeaderCase{"FullTitle", HeaderFileText(k44 + "cut", kCalendar), 0,
                   "line 2  title            ok       \"" + k44 + "\" (fills its 44 columns", ""},
        HeaderCase{"NoTitle", HeaderFileText("", kCalendar), 0,
                   "line 2  title            ok       no title", ""},
        HeaderCase{"LeapDay", HeaderFileText("T", kCalendar), 0,
                   "        calendar date   29 FEB 2024 (2024-02-29), a Thursday", ""},
        HeaderCase{"FourDigitYear", HeaderFileText("T", "C   3152027   1  51"), 0,
                   "        day and year    uncertain: \"152027\" parts more than one way", ""},
        HeaderCase{"MonthOutsideTheTable", HeaderFileText("T", "C  131527   1  51"), 0,
                   "line 3  calendar record  warning", ""},
        HeaderCase{"UnknownWeekday", HeaderFileText("T", "C   31527   1  58"), 0,
                   "        week starts on  8: no weekday", ""},
        HeaderCase{"WrongIdentification",
                   "ZUNAR-TSS R\r\nT1                     Title\r\n" + kCalendar + "\r\n", 1,
                   "line 1  identification   error", ":1: the identification line is not as"},
        HeaderCase{"FullTitleWithoutItsBlanks",
                   HeaderFileText("", kCalendar).replace(34 + 23, 0, k44), 1,
                   "line 2  title            error", ":2: the title line is not as"},
        HeaderCase{"NoCalendarRecord", HeaderFileText("T", "X  bad"), 1,
                   "line 3  calendar record  error", ":3: the calendar record line"},
        HeaderCase{"TwoLines", "ZUNAR-TSS                      R\r\nT1                     T\r\n",
                   1, "line 2  title            ok", ": the file has 2 lines, not 3"},
        HeaderCase{"FourLines", HeaderFileText("T", kCalendar) + "extra\r\n", 1, "",
                   ":4: the file has 4 lines: a header file has 3"},
        HeaderCase{
            "LfLineEnds",
            "ZUNAR-TSS                      R\nT1                     T\n" + kCalendar + "\n", 1,
            "line 3  calendar record  ok", ":1: the line ends with LF alone"},
        HeaderCase{"Binary", std::string("MZ\x90\0\x03\0", 6), 1, "", ":1: column 4: a zero byte"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(HeaderCommandTest, MissingFile) {
  const TempDir dir;
  const std::string path = (dir.path() / "NONE.ZUN").string();
  const ProcessResult result = RunInspect({"header", path});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  // The reason at the end is the system's own text for a file that does not exist. The report goes
  // to standard error, and standard output stays empty.
  EXPECT_EQ(result.err, "schedconv-inspect: " + path +
                            ": cannot open the header file: No such file or directory\n");
}

}  // namespace
}  // namespace schedconv::test
