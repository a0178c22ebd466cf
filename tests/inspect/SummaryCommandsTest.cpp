// summary, totals and diff of schedconv-inspect, the real binary, on the
// demo's hand-off files and on damaged ones.
#include <gtest/gtest.h>

#include <cstdlib>

#include "E2eProject.h"
#include "InspectRun.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

std::string ExpectedPath(const std::string& name) {
  // The name may contain a folder, as in "mode0/Reports.sum".
  return (fs::path(SCHEDCONV_TEST_SOURCE_DIR) / "e2e" / "expected" / name).string();
}

// The columns of a record, as the scheduler reads them (1-based, inclusive).
struct Columns {
  std::size_t first;
  std::size_t last;
};
// A selection: column 11 and the fields npct02 to npct11 are left out. The npct fields are seven
// columns wide, so npct12 starts at 40 + 11 * 7 = 117. The names must be spelled as in the CSV
// header, where they are looked up.
const std::vector<std::pair<std::string, Columns>> kRecordColumns{
    {"acttyp", {1, 2}},     {"actsrt", {3, 7}},     {"actcoa", {8, 10}},    {"hours", {12, 19}},
    {"mcost", {20, 28}},    {"lcost", {29, 37}},    {"noitem", {38, 39}},   {"npct01", {40, 46}},
    {"npct12", {117, 123}}, {"daypwk", {183, 183}}, {"shifts", {184, 184}}, {"hrspda", {185, 188}}};

std::string Slice(const std::string& record, Columns columns) {
  // Turns 1-based inclusive columns into an offset and a length: hours at 12 to 19 becomes
  // substr(11, 8).
  std::string text = record.substr(columns.first - 1, columns.last - columns.first + 1);
  // A field of blanks alone gives npos here, and erase then empties the text.
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// The value a reader expects from the raw columns: numbers without their
// zeros, the hours' tenths as hours.
std::string ExpectedValue(const std::string& name, const std::string& raw) {
  // Its text already has a decimal point, as in 8.0, and is shown unchanged.
  if (name == "hrspda") {
    return raw;
  }
  // Base 10 is given so that the leading zeros of a field such as 060 do not make it octal: the
  // result is 60.
  const long value = std::strtol(raw.c_str(), nullptr, 10);
  if (name == "hours") {
    // The sign is taken off and written separately because the division would lose it for small
    // values: -5 tenths must give -0.5, while -5 / 10 is plain 0. For a positive field, 92 tenths
    // give 9.2.
    const long magnitude = value < 0 ? -value : value;
    std::string hours(value < 0 ? "-" : "");
    return hours.append(std::to_string(magnitude / 10))
        .append(".")
        .append(std::to_string(magnitude % 10));
  }
  return std::to_string(value);
}

class DemoSummaryTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoSummaryTest, CsvHoldsEveryRecordAsItsColumnsRead) {
  const std::string path = ExpectedPath(std::string(GetParam()) + "/Reports.sum");
  const ProcessResult result = RunInspect({"summary", path, "--csv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Lines splits at the LF, so each record still ends with its CR, which is cut off below.
  const std::vector<std::string> records = Lines(ReadFile(path));
  const std::vector<std::string> lines = Lines(result.out);
  // One line more than there are records, for the header. The loop relies on it when it reads
  // lines[r + 1].
  ASSERT_EQ(lines.size(), records.size() + 1);
  const std::vector<std::string> header = CsvFields(lines[0]);
  EXPECT_EQ(lines[0],
            "record,acttyp,actsrt,actcoa,hours,mcost,lcost,noitem,npct01,npct02,npct03,npct04,"
            "npct05,npct06,npct07,npct08,npct09,npct10,npct11,npct12,daypwk,shifts,hrspda,note");
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::string record = records[r].substr(0, records[r].size() - 1);  // less the CR
    const std::vector<std::string> fields = CsvFields(lines[r + 1]);
    ASSERT_EQ(fields.size(), header.size()) << lines[r + 1];
    EXPECT_EQ(fields[0], std::to_string(r + 1));
    for (const auto& [name, columns] : kRecordColumns) {
      // Finds the field by its name in the header line, so the table above need not list the
      // fields in step with the CSV.
      const auto column = std::find(header.begin(), header.end(), name) - header.begin();
      EXPECT_EQ(fields[static_cast<std::size_t>(column)],
                ExpectedValue(name, Slice(record, columns)))
          << name << " of record " << r + 1;
    }
    // A record of nominal width with a single reading gets no note.
    EXPECT_EQ(fields.back(), "") << "record " << r + 1;
  }
}

TEST_P(DemoSummaryTest, TableHasNamedAlignedColumns) {
  const ProcessResult result =
      RunInspect({"summary", ExpectedPath(std::string(GetParam()) + "/Reports.sum")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_GE(lines.size(), 2U);
  const std::string header = "record acttyp actsrt actcoa      hours     mcost     lcost noitem";
  EXPECT_EQ(lines[0].substr(0, header.size()), header);
  EXPECT_TRUE(lines[0].ends_with("npct12 daypwk shifts hrspda")) << lines[0];
  // The seed record: acttyp 0, actsrt 9000, actcoa 120, zeros, calendar 5 1 8.0.
  const std::string seed = "     1      0   9000    120        0.0         0         0      0";
  EXPECT_EQ(lines[1].substr(0, seed.size()), seed);
  EXPECT_TRUE(lines[1].ends_with("      5      1    8.0")) << lines[1];
  for (const std::string& line : lines) {
    // Equal length on each line, together with the fixed header and seed line, is what shows that
    // the columns are aligned.
    EXPECT_EQ(line.size(), lines[0].size()) << line;
  }
}

// The parameter is the folder name under the expected files, so both tests run on the output of
// both modes.
INSTANTIATE_TEST_SUITE_P(Modes, DemoSummaryTest, ::testing::Values("mode0", "mode1"));

TEST(SummaryCommandTest, WidenedRecordIsFlaggedAndDecoded) {
  const TempDir dir;
  const fs::path file = dir.path() / "Reports.sum";
  // The second record has 987654321 tenths, nine digits in the eight columns of hours. In the
  // third, mcost has ten digits in nine columns and lcost fills its nine, so no blank marks where
  // one ends and the other begins.
  WriteFile(file, Record(Row(0, 9000, 120)) + Record(Row(10, 515, 60, 98765432.1)) +
                      Record(Row(10, 515, 60, 0.0, 1234567891.0, 123456789.0)));
  const ProcessResult result = RunInspect({"summary", file.string(), "--csv"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4U);
  // Row sets noitem to 1, so the first ",1," marks the end of lcost, and the text before it is the
  // part that differs between records.
  EXPECT_EQ(lines[2].substr(0, lines[2].find(",1,")), "2,10,515,60,98765432.1,0,0");
  EXPECT_NE(lines[2].find(",\"189 characters, not 188: hours 987654321 (1 more character)\""),
            std::string::npos)
      << lines[2];
  // mcost and lcost could part either way: shown empty, both readings in the note.
  EXPECT_EQ(lines[3].substr(0, 19), "3,10,515,60,0.0,,,1");
  // The 19 digits 1234567891123456789 part after the ninth or after the tenth. Both readings have
  // one field a character too wide, so neither can be preferred. The note contains commas and is
  // therefore quoted.
  EXPECT_NE(lines[3].find("\"189 characters, not 188, 2 readings: 1: mcost 123456789, lcost "
                          "1123456789; 2: mcost 1234567891, lcost 123456789\""),
            std::string::npos)
      << lines[3];
}

// An actcoa of 1000 and an actsrt of six digits, as the converter writes them:
// after an acttyp of one digit the first reads one way only; the second
// either as actsrt 123456 and actcoa 120 or as actsrt 12345 and actcoa 6120.
// After an acttyp of two digits, which leaves no blank before them, acttyp
// itself could be one digit longer: 20 123456 120 reads as 201 23456 120 too.
class WideRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(file_, Records(123456)); }

  // The parameter goes into the last record alone, so two files made with different values differ
  // in record 5 and nowhere else.
  static std::string Records(std::int32_t actsrt) {
    // In order: a nominal record, one widened but certain, one with an uncertain actsrt and
    // actcoa, one with an uncertain mcost and lcost, and one where acttyp is uncertain too.
    return Record(Row(0, 9000, 120)) + Record(Row(5, 505, 1000, 72.7, 2837.0, 4546.0)) +
           Record(Row(2, 123456, 120, 10.0, 100.0, 200.0)) +
           Record(Row(30, 600, 70, 0.0, 1234567891.0, 123456789.0)) +
           Record(Row(20, actsrt, 120, 1.0, 1.0, 1.0));
  }

  // Must stay declared before file_, whose initializer uses its path.
  TempDir dir_;
  fs::path file_ = dir_.path() / "Reports.sum";
};

TEST_F(WideRecordsTest, SummaryDecodesWhatIsCertainAndShowsBothReadingsOfTheRest) {
  const ProcessResult result = RunInspect({"summary", file_.string(), "--csv"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 6U) << result.out;
  EXPECT_EQ(lines[2].substr(0, lines[2].find(",1,")), "2,5,505,1000,72.7,2837,4546");
  EXPECT_NE(lines[2].find(",\"189 characters, not 188: actcoa 1000 (1 more character)\""),
            std::string::npos)
      << lines[2];
  // The blank before the one-digit acttyp keeps it certain. The digits 123456120 after it part two
  // ways, so actsrt and actcoa are left empty while the amounts behind them still show.
  EXPECT_EQ(lines[3].substr(0, lines[3].find(",1,")), "3,2,,,10.0,100,200");
  EXPECT_NE(lines[3].find(",\"189 characters, not 188, 2 readings: 1: actsrt 12345, actcoa 6120; "
                          "2: actsrt 123456, actcoa 120\""),
            std::string::npos)
      << lines[3];
  // The 11 digits 20123456120 have three partings with one field a character too wide. All three
  // are listed, since a reader of the note has to choose between them.
  EXPECT_NE(lines[5].find(",\"189 characters, not 188, 3 readings: 1: acttyp 20, actsrt 12345, "
                          "actcoa 6120; 2: acttyp 20, actsrt 123456, actcoa 120; 3: acttyp 201, "
                          "actsrt 23456, actcoa 120\""),
            std::string::npos)
      << lines[5];
}

TEST_F(WideRecordsTest, DiffOfTwoIdenticalFilesFindsEveryRecordTheSame) {
  // A file against itself: records whose fields are uncertain must still count as the same,
  // although record 5 and record 3 have no certain key.
  const ProcessResult same = RunInspect({"diff", file_.string(), file_.string()});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.err, "");
  EXPECT_EQ(Lines(same.out), std::vector<std::string>{"0 changed, 0 added, 0 removed, 5 the same"});

  // A record that cannot be keyed is compared by its text.
  const fs::path changed = dir_.path() / "new.sum";
  // Changes actsrt from 123456 to 123457 in record 5.
  WriteFile(changed, Records(123457));
  const ProcessResult result = RunInspect({"diff", file_.string(), changed.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Without a key the two texts cannot be paired as a change, so the difference is reported as one
  // record removed and one added. Record 3, just as uncertain but with the same text in both
  // files, is among the 4 the same.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "removed  old record 5, whose acttyp, actsrt and actcoa cannot be told apart",
                "added    new record 5, whose acttyp, actsrt and actcoa cannot be told apart",
                "0 changed, 1 added, 1 removed, 4 the same"}));
}

TEST_F(WideRecordsTest, TotalsCountEveryRecordTheyCanReadAndSayHowManyTheyCouldNot) {
  const ProcessResult result = RunInspect({"totals", file_.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Records 4 and 5 are left out, one for its mcost and lcost and one for its acttyp, so no line
  // appears for acttyp 30 or 20. Record 3 counts, since neither actsrt nor actcoa enters the sums.
  // The last line adds the readable records only: 10.0 + 72.7 = 82.7 hours.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "acttyp  records          hours          mcost          lcost",
                "     0        1            0.0              0              0",
                "     2        1           10.0            100            200",
                "     5        1           72.7           2837           4546",
                "   all        3           82.7           2937           4746",
                "2 records left out: acttyp, hours, mcost or lcost cannot be told apart"}));
}

// --- Damaged files, for every command that reads summary files ---------------

struct DamagedCase {
  const char* name;
  std::string content;  // empty: no file at all
  std::string message;  // on standard error, after the file's path
};

class DamagedSummaryTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSummaryTest, ClearMessageNamingFileAndLineAndStatusOne) {
  const TempDir dir;
  const fs::path file = dir.path() / "Reports.sum";
  // Writing an empty string would create an empty file, which is a different fault with its own
  // test further down.
  if (!GetParam().content.empty()) {
    WriteFile(file, GetParam().content);
  }
  const fs::path good = dir.path() / "good.sum";
  WriteFile(good, Record(Row(0, 9000, 120)));
  // Each command that reads a summary file is run, and diff with the damaged file in either place,
  // so the message has to name the damaged one and not its good partner.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"summary", file.string()},
                                             {"summary", file.string(), "--csv"},
                                             {"totals", file.string()},
                                             {"diff", good.string(), file.string()},
                                             {"diff", file.string(), good.string()}}) {
    const ProcessResult result = RunInspect(arguments);
    EXPECT_EQ(result.exitCode, 1) << arguments[0];
    // Path and message are matched as one string, so the line number has to come right after the
    // file's name.
    EXPECT_NE(result.err.find("schedconv-inspect: " + file.string() + GetParam().message),
              std::string::npos)
        << arguments[0] << ": " << result.err;
  }
}

// These two have no line end; each case adds its own, because the line end is often what is wrong.
const std::string kSeed = FormatSummaryRecord(Row(0, 9000, 120), kTestCalendar);
const std::string kItem = FormatSummaryRecord(Row(10, 515, 60, 9.24), kTestCalendar);

// TornLastRecord and ShortRecord hold the same 120 characters and differ in the CR LF after them:
// without it the file itself breaks off, with it the record is too short. The Binary literal is
// split after \x7f because the E and F of "ELF" would otherwise be read as hex digits of the
// escape; its length, 10, is given for the zero bytes, the first of which is column 8.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedSummaryTest,
    ::testing::Values(
        DamagedCase{"Missing", "", ": cannot open the summary file: No such file or directory"},
        DamagedCase{"Binary",
                    std::string("\x7f"
                                "ELF\x02\x01\x01\0\0\0",
                                10) +
                        "\r\n",
                    ":1: column 8: a zero byte: this is binary data, not a summary file"},
        DamagedCase{"LfLineEnds", kSeed + "\n" + kItem + "\n",
                    ":1: the line ends with LF alone, not with CR LF"},
        DamagedCase{"TornLastRecord", kSeed + "\r\n" + kItem.substr(0, 120),
                    ":2: the file ends inside this line: it has no line end"},
        DamagedCase{"ShortRecord", kSeed + "\r\n" + kItem.substr(0, 120) + "\r\n",
                    ":2: torn: the record ends after 120 characters"},
        DamagedCase{"NoRecordText", kSeed + "\r\nPRJ1\t1\tDetail\r\n",
                    ":2: no summary record from column 1 on"},
        DamagedCase{"EmptyLine", kSeed + "\r\n\r\n", ":2: an empty line, not a record"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SummaryCommandTest, TornLastRecordIsShownAsFarAsItGoes) {
  const TempDir dir;
  const fs::path file = dir.path() / "Reports.sum";
  WriteFile(file, kSeed + "\r\n" + kItem.substr(0, 45));
  const ProcessResult result = RunInspect({"summary", file.string(), "--csv"});
  // The command still prints what it could read, but the status reports the damage.
  EXPECT_EQ(result.exitCode, 1);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3U);
  // Columns 1 to 39 are whole; npct01 (40 to 46) is cut.
  EXPECT_EQ(lines[2], "2,10,515,60,9.2,0,0,1" + std::string(16, ',') +
                          "torn: the record ends after 45 characters");
}

TEST(SummaryCommandTest, EmptyFileIsBadInput) {
  const TempDir dir;
  const fs::path file = dir.path() / "Reports.sum";
  // The file exists but has no bytes, so the message differs from the one for a missing file.
  WriteFile(file, "");
  const ProcessResult result = RunInspect({"summary", file.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find(file.string() + ": the summary file is empty"), std::string::npos)
      << result.err;
}

// --- totals -------------------------------------------------------------------------

TEST(TotalsCommandTest, SumsPerActtypAndInAllAsTheColumnsAddUp) {
  const std::string path = ExpectedPath("mode0/Reports.sum");
  // Built from the raw columns, apart from the program's own decoder, as a second way to the same
  // figures. Hours are summed as whole tenths, so no rounding creeps in. The map's order, acttyp
  // ascending, is also the order of the lines expected.
  std::map<long, std::array<long, 4>> sums;  // records, tenths, mcost, lcost
  std::array<long, 4> all{};
  for (const std::string& line : Lines(ReadFile(path))) {
    // The first value counts the record. The offsets are the 1-based columns less one: 11 for
    // hours at 12 to 19, 19 for mcost at 20 to 28, and 28 for lcost at 29 to 37.
    const std::array<long, 4> values{1, std::strtol(line.substr(11, 8).c_str(), nullptr, 10),
                                     std::strtol(line.substr(19, 9).c_str(), nullptr, 10),
                                     std::strtol(line.substr(28, 9).c_str(), nullptr, 10)};
    // A new acttyp starts with four zeros, since operator[] value-initializes the array it adds.
    std::array<long, 4>& group = sums[std::strtol(line.substr(0, 2).c_str(), nullptr, 10)];
    for (std::size_t k = 0; k < 4; ++k) {
      group[k] += values[k];
      all[k] += values[k];
    }
  }
  const auto lineFor = [](const std::string& acttyp, const std::array<long, 4>& v) {
    char text[128];
    // Tenths are parted into whole hours and one decimal, so 827 prints as 82.7. The widths must
    // match those of the heading line below.
    std::snprintf(text, sizeof text, "%6s %8ld %12ld.%ld %14ld %14ld", acttyp.c_str(), v[0],
                  v[1] / 10, v[1] % 10, v[2], v[3]);
    return std::string(text);
  };
  std::vector<std::string> expected{"acttyp  records          hours          mcost          lcost"};
  for (const auto& [acttyp, v] : sums) {
    expected.push_back(lineFor(std::to_string(acttyp), v));
  }
  expected.push_back(lineFor("all", all));
  const ProcessResult result = RunInspect({"totals", path});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Lines(result.out), expected);
}

// --- diff -----------------------------------------------------------------------------

TEST(DiffCommandTest, ModeZeroAgainstModeOneRemovesTheJobLines) {
  const ProcessResult result =
      RunInspect({"diff", ExpectedPath("mode0/Reports.sum"), ExpectedPath("mode1/Reports.sum")});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_FALSE(lines.empty());
  // The 14 removed and 28 the same make up the 42 records of the mode 0 file; with nothing added
  // or changed, the mode 1 file has just those 28.
  EXPECT_EQ(lines.back(), "0 changed, 0 added, 14 removed, 28 the same");
  // The first argument is the old file, so what mode 1 lacks is reported as removed, with the
  // record's place in the mode 0 file.
  EXPECT_EQ(lines.front(), "removed  acttyp 10 actsrt 515 actcoa 60 (old record 2)");
}

TEST(DiffCommandTest, RecordsMatchByKeyInFileOrder) {
  const TempDir dir;
  const fs::path before = dir.path() / "old.sum";
  const fs::path after = dir.path() / "new.sum";
  // Two records share a key: the first matches the first, the second the second.
  WriteFile(before, Record(Row(0, 9000, 120)) + Record(Row(10, 515, 60, 1.0, 5.0)) +
                        Record(Row(10, 515, 60, 2.0, 6.0)) + Record(Row(20, 600, 70)));
  WriteFile(after, Record(Row(0, 9000, 120)) + Record(Row(10, 515, 60, 1.0, 5.0)) +
                       Record(Row(10, 515, 60, 2.5, 6.0)) + Record(Row(30, 700, 80)));
  const ProcessResult result = RunInspect({"diff", before.string(), after.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Record 2 pairs with record 2 and is the same; record 3 pairs with record 3 and differs in
  // hours. Were the pairing to ignore the order, the shared key could report two changes. The
  // changed line names just the field that differs, so mcost, 6 in both, is not mentioned.
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{
                "changed  acttyp 10 actsrt 515 actcoa 60 (old record 3, new record 3): hours "
                "2.0 -> 2.5",
                "removed  acttyp 20 actsrt 600 actcoa 70 (old record 4)",
                "added    acttyp 30 actsrt 700 actcoa 80 (new record 4)",
                "1 changed, 1 added, 1 removed, 2 the same"}));
}

// --- usage ------------------------------------------------------------------------------

TEST(InspectUsageTest, WrongUsageIsStatusTwoHelpAndVersionZero) {
  // In turn: no command, an unknown one, a missing file, one file where two are needed, a file too
  // many, an unknown option, and check without a folder.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"nonsense"},
                                             {"summary"},
                                             {"diff", "a.sum"},
                                             {"summary", "a", "b"},
                                             {"summary", "a", "--tsv"},
                                             {"check"}}) {
    const ProcessResult result = RunInspect(arguments);
    // Wrong usage is 2, which a caller can tell from the 1 given for bad input. The files named
    // here do not have to exist, as the arguments are refused first.
    EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(arguments);
    EXPECT_NE(result.err.find("schedconv-inspect --help"), std::string::npos) << result.err;
  }
  const ProcessResult help = RunInspect({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* command : {"summary", "header", "diff", "totals", "check"}) {
    // The two blanks before the name look for it as an indented entry of the command list, not as
    // a word somewhere in the text.
    EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;
  }
  const ProcessResult version = RunInspect({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Only the start is fixed, so a new version number does not break the test.
  EXPECT_EQ(version.out.rfind("schedconv-inspect ", 0), 0U) << version.out;
}

}  // namespace
}  // namespace schedconv::test
