// Both ways to the embedded database write the same bytes for every value
// SQLite can store: each case stores a value the two engines once read
// differently, hands the project off with SQLite's library and with the
// SQLite ODBC driver, and expects the same summary file from both, holding
// the records the formatter makes of the value as the field reads' rules
// read it.
#include <array>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "E2eProject.h"

namespace schedconv::test {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr long kMaxInt32 = std::numeric_limits<std::int32_t>::max();
constexpr long kMinInt32 = std::numeric_limits<std::int32_t>::min();

// One item with its cost sums, mode 1 (no job lines): the summary holds the
// seed row and the item's row.
constexpr char kEstimate[] =
    "INSERT INTO G(ceseq, acttyp, actsrt, actseq, actcoa, noitem, npct01, scharea, daypwk, "
    "shifts, hrspda) VALUES (1, 10, 1, 201, 1, 1, 7, 0, 5, 1, 8.0);"
    "INSERT INTO QSum(ceseq, hours, mcost, lcost, ORIGIN) VALUES (1, 54.1, 100.5, 20.25, "
    "'xxx  1');";

// What the item's record holds: the hours in tenths, the costs, npct01 and
// the hours per day every record ends with.
struct ItemValues {
  long tenths = 541;
  long mcost = 100;
  long lcost = 20;
  long npct01 = 7;
  double hrspda = 8.0;
};

struct Agreement {
  const char* what;
  const char* change;  // SQL run on the estimate before the hand-off
  ItemValues item;
};

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

const std::vector<Agreement>& Agreements() {
  static const std::vector<Agreement> cases = [] {
    const std::string longText = "UPDATE G SET npct01 = '" + Blanks(62) +
                                 "12abc'; UPDATE QSum SET hours = '" + Blanks(70) + "12.5 h';";
    static const std::string longTexts = longText;
    return std::vector<Agreement>{
        {"the stored values as they are", "", {}},
        // (a) the library reads a real infinity as infinity; the record
        // writes it as the formatter does: hours 0, costs at the bounds, the
        // hours per day "inf".
        {"a real infinity",
         "UPDATE QSum SET hours = 9e999, mcost = 9e999, lcost = -9e999;"
         "UPDATE G SET hrspda = 9e999;",
         {0, kMaxInt32, kMinInt32, 7, kInfinity}},
        // (b) texts that begin with a sign and no number, and a negative
        // zero: zero, without sign, on both ways.
        {"the text '-'", "UPDATE G SET hrspda = '-';", {541, 100, 20, 7, 0.0}},
        {"the text '- 12'", "UPDATE G SET hrspda = '- 12';", {541, 100, 20, 7, 0.0}},
        {"the text '-0'", "UPDATE G SET hrspda = '-0';", {541, 100, 20, 7, 0.0}},
        {"the text '-Inf'", "UPDATE G SET hrspda = '-Inf';", {541, 100, 20, 7, 0.0}},
        {"texts that begin with a sign in the costs",
         "UPDATE QSum SET hours = '-', mcost = '- 12', lcost = '-Inf';",
         {0, 0, 0, 7, 8.0}},
        // (c) a number text longer than 63 characters is read whole.
        {"number texts longer than 63 characters", longTexts.c_str(), {125, 100, 20, 12, 8.0}},
        // (d) a summary table an earlier tool made without column types:
        // each value is read by its own storage class, the hours as the
        // real they are although the seed row put an integer 0 first.
        {"a summary table without column types",
         "CREATE TABLE SUMSPN (acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, "
         "npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost);",
         {}},
    };
  }();
  return cases;
}

// A record as the summary file's format writes it.
std::string Record(long acttyp, long actsrt, long actcoa, long tenths, long mcost, long lcost,
                   long noitem, long npct01, double hrspda) {
  std::array<char, 512> text{};
  const int length = std::snprintf(
      text.data(), text.size(),
      "%2ld%05ld%03ld%s%8ld%9ld%9ld%2ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld"
      "%7ld%7ld%7ld%7ld%7ld%s%s%1ld%1ld%4.1lf\r\n",
      acttyp, actsrt, actcoa, "1", tenths, mcost, lcost, noitem, npct01, 0L, 0L, 0L, 0L, 0L, 0L, 0L,
      0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L, "1", " 0", 5L, 1L, hrspda);
  return {text.data(), static_cast<std::size_t>(length)};
}

std::string ExpectedSummary(const ItemValues& item) {
  return Record(0, 9000, 120, 0, 0, 0, 0, 0, item.hrspda) +
         Record(10, 1, 1, item.tenths, item.mcost, item.lcost, 1, item.npct01, item.hrspda);
}

// The summary file of a hand-off of the changed estimate with the engine named.
std::string SummaryThrough(const Agreement& agreement, const char* engine) {
  E2eProject project;
  project.CreateDatabase(kEstimate);
  project.ModifyDatabase(agreement.change);
  project.WriteSettings(kDemoSettings);
  project.WriteAreas("");
  project.InstallRecordingScheduler();
  project.AddEnvironment({{"SCHEDCONV_EMBEDDED_ENGINE", engine}});
  const ProcessResult result = project.RunMode(1);
  EXPECT_EQ(result.err, "") << agreement.what << " (" << engine << ")";
  EXPECT_NE(project.SchedulerRecord(), "") << agreement.what << " (" << engine << ")";
  return project.Exists("Reports.sum") ? project.Read("Reports.sum") : "";
}

TEST(EngineAgreementTest, BothWaysWriteTheSameBytesForEveryStoredValue) {
  for (const Agreement& agreement : Agreements()) {
    const std::string library = SummaryThrough(agreement, "library");
    const std::string driver = SummaryThrough(agreement, "odbc");
    EXPECT_EQ(library, ExpectedSummary(agreement.item)) << agreement.what << " (library)";
    EXPECT_EQ(driver, library) << agreement.what << " (SQLite ODBC driver)";
  }
}

}  // namespace
}  // namespace schedconv::test
