// An estimate whose values sit where the summary file's truncation and
// rounding turn on the last bit of a double: every record is what the C
// formatter makes of the values as the database keeps them, whichever engine
// reads them, and the same bytes as the file the Windows suite compares its
// run with.
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "E2eProject.h"

namespace schedconv::test {
namespace {

struct Row {
  std::array<long, 16> integers{};  // acttyp, actsrt, actcoa, noitem, npct01..npct12
  double lhours = 0.0;
  double mcost = 0.0;
  double lcost = 0.0;
};

struct Calendar {
  long daypwk = 0;
  long shifts = 0;
  double hrspda = 0.0;
};

// The record of a summary row as the C formatter writes it: the record's
// format, field 5 as "%.0lf" of the hours in tenths read back with strtol,
// fields 6 and 7 truncated toward zero.
std::string FormatterRecord(const Row& row, const Calendar& calendar) {
  char tenths[64];
  std::snprintf(tenths, sizeof tenths, "%.0lf", row.lhours * 10.0);
  const auto& v = row.integers;
  char record[512];
  std::snprintf(record, sizeof record,
                "%2ld%05ld%03ld%s%8ld%9ld%9ld%2ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld"
                "%7ld%7ld%7ld%7ld%7ld%7ld%7ld%7ld%s%s%1ld%1ld%4.1lf",
                v[0], v[1], v[2], "1", std::strtol(tenths, nullptr, 10),
                static_cast<long>(row.mcost), static_cast<long>(row.lcost), v[3], v[4], v[5], v[6],
                v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], 0L, 0L, 0L, 0L, 0L, 0L,
                0L, 0L, "1", " 0", calendar.daypwk, calendar.shifts, calendar.hrspda);
  return std::string(record) + "\r\n";
}

// The value as text of 15 significant digits read back: what a reader that
// cuts doubles short would have had.
double CutTo15Digits(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return std::strtod(text, nullptr);
}

class Reader {
 public:
  explicit Reader(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { sqlite3_close(db_); }

  // Every row of the query, each value as a double.
  std::vector<std::vector<double>> Rows(const char* query) const {
    std::vector<std::vector<double>> rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, query, -1, &statement, nullptr), SQLITE_OK) << query;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<double> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        row.push_back(sqlite3_column_double(statement, i));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The rows of SUMSPN in the order the summary file lists them, each value
// as SQLite itself reads it as a number.
std::vector<Row> SummaryRows(const Reader& reader) {
  std::vector<Row> rows;
  for (const std::vector<double>& values :
       reader.Rows("SELECT acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, "
                   "npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, "
                   "mcost, lcost FROM SUMSPN ORDER BY acttyp, actsrt, actcoa")) {
    Row row;
    for (std::size_t i = 0; i < row.integers.size(); ++i) {
      row.integers[i] = static_cast<long>(values[i]);
    }
    row.lhours = values[16];
    row.mcost = values[17];
    row.lcost = values[18];
    rows.push_back(row);
  }
  return rows;
}

TEST(BoundaryValuesTest, RecordsAreWhatTheFormatterMakesOfTheStoredValues) {
  const E2eProject project;
  project.CreateDatabase(ReadFile(std::filesystem::path(SCHEDCONV_TEST_SOURCE_DIR) / "fixtures" /
                                  "boundary_estimate.sql"));
  project.WriteSettings(kDemoSettings);
  project.WriteAreas("");
  project.InstallRecordingScheduler();
  const ProcessResult result = project.RunMode(1);
  ASSERT_EQ(result.err, "");

  const Reader reader(project.Database());
  const std::vector<std::vector<double>> last =
      reader.Rows("SELECT daypwk, shifts, hrspda FROM G ORDER BY rowid DESC LIMIT 1");
  ASSERT_EQ(last.size(), 1U);
  const Calendar calendar{static_cast<long>(last[0][0]), static_cast<long>(last[0][1]), last[0][2]};
  Calendar cut = calendar;
  cut.hrspda = CutTo15Digits(calendar.hrspda);

  std::string records;
  std::size_t boundaryRows = 0;
  for (const Row& row : SummaryRows(reader)) {
    const std::string record = FormatterRecord(row, calendar);
    records += record;
    // Every item's record would come out otherwise from values cut short.
    Row cutRow = row;
    cutRow.lhours = CutTo15Digits(row.lhours);
    cutRow.mcost = CutTo15Digits(row.mcost);
    cutRow.lcost = CutTo15Digits(row.lcost);
    boundaryRows += FormatterRecord(cutRow, cut) != record ? 1U : 0U;
  }
  EXPECT_EQ(boundaryRows, 9U);  // the eight items and the seed row (hrspda)
  EXPECT_EQ(project.Read("Reports.sum"), records);
  EXPECT_EQ(project.Read("Reports.sum"), ExpectedFile("boundaries/Reports.sum"));
  EXPECT_EQ(project.Read("PRJ1.sum"), records);
}

// Cost sums kept as text (SQLite keeps what it is given) reach the summary
// as SQLite's CAST reads them, on either engine: no hexadecimal, no inf or
// nan words, the decimal number a text begins with. The records are what
// the formatter makes of the values SQLite itself reads from SUMSPN.
TEST(BoundaryValuesTest, CostSumsKeptAsTextAreReadAsSqliteReadsThem) {
  const E2eProject project;
  project.CreateDatabase(
      "INSERT INTO G(ceseq, acttyp, actsrt, actseq, actcoa, noitem, scharea, daypwk, shifts, "
      "hrspda) VALUES (1, 10, 1, 201, 1, 1, 0, 5, 1, 8.0), (2, 10, 2, 202, 1, 1, 0, 5, 1, 8.0), "
      "(3, 10, 3, 203, 1, 1, 0, 5, 1, 8.0), (4, 10, 4, 204, 1, 1, 0, 5, 1, 8.0);"
      "INSERT INTO QSum(ceseq, hours, mcost, lcost, ORIGIN) VALUES "
      "(1, '0x10', 'inf', 'nan', 'xxx  1'), (2, ' 12.5 ', '-infinity', '0X1A', 'xxx  1'), "
      "(3, '7.5 h', '-.5e1', '1e3 EUR', 'xxx  1'), (4, 'NaN', '12,75', '  +8.25', 'xxx  1');");
  project.WriteSettings(kDemoSettings);
  project.WriteAreas("");
  project.InstallRecordingScheduler();
  const ProcessResult result = project.RunMode(1);
  ASSERT_EQ(result.err, "");

  const Reader reader(project.Database());
  const Calendar calendar{5, 1, 8.0};
  std::string records;
  for (const Row& row : SummaryRows(reader)) {
    records += FormatterRecord(row, calendar);
  }
  EXPECT_EQ(Reader(project.Database())
                .Rows("SELECT COUNT(*) FROM SUMSPN WHERE typeof(lhours) = "
                      "'text'")[0][0],
            3.0)
      << "the cost sums stayed text in SUMSPN (' 12.5 ' alone became a real)";
  EXPECT_EQ(project.Read("Reports.sum"), records);
}

}  // namespace
}  // namespace schedconv::test
