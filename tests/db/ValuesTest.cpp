// Values as the database keeps them, through each engine: 64-bit integers and
// doubles bit for bit, text as stored, null as null; values whose storage
// class is not their column's declared type, converted by the field reads'
// rules; and databases damaged on disk.
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SqliteFixture.h"
#include "db/CScheduleDatabase.h"
#include "db/CScheduleRecordset.h"
#include "support/TestSupport.h"

namespace schedconv {
namespace {

using test::RunSqlite;

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Sums of two-decimal amounts land on values that print short but are not:
// 0.1 + 0.2 and ten times 0.1.
double SumOfTenths(int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    sum += 0.1;
  }
  return sum;
}

// Values at the edges where truncation and rounding of the summary file turn
// on the last bit, and the edges of the double range. (Not -0.0: SQLite keeps
// an integral real as an integer on disk, and the sign of zero with it goes.)
const std::vector<double> kReals = {
    2.9999999999999996,   // a cost truncated to 2, which 15 digits would make 3
    0.25000000000000006,  // hours whose tenths round to 3, not 2
    7.2500000000000009,   // hours per day written 7.3, not 7.2
    0.1 + 0.2,
    SumOfTenths(10),
    SumOfTenths(3),
    1e300,
    -DBL_MAX,
    DBL_MIN,
    std::numeric_limits<double>::denorm_min(),
    123456.78,
};

// Stores each value bound as a double, so that nothing parses it on the way.
void StoreReals(const std::filesystem::path& file, const std::vector<double>& values) {
  RunSqlite(file, "CREATE TABLE reals (k INTEGER, x FLOAT);");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO reals VALUES (?, ?)", -1, &insert, nullptr),
            SQLITE_OK);
  for (std::size_t i = 0; i < values.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
    sqlite3_bind_double(insert, 2, values[i]);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

std::vector<double> ReadReals(CScheduleDatabase& database, const std::string& query) {
  std::vector<double> values;
  CScheduleRecordset recordset(database);
  EXPECT_EQ(recordset.Open(query), 1);
  while (recordset.IsOpen() == 1 && !recordset.IsEOF()) {
    double value = -1.0;
    EXPECT_EQ(recordset.GetFieldDouble("x", value), 1);
    values.push_back(value);
    recordset.MoveNext();
  }
  return values;
}

void ExpectSameBits(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i]))
        << "value " << i << ": " << expected[i];
  }
}

class ValuesTest : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    ASSERT_EQ(Open(database), 1);
  }

  CScheduleDatabase database;
};

// The library hands doubles over as they are kept; the driver cuts them to 15
// significant digits, and its connection says so.
TEST_P(ValuesTest, DoublesArriveBitForBitWhereTheEngineCarriesThem) {
  StoreReals(database_, kReals);
  const std::vector<double> plain = ReadReals(database, "SELECT x FROM reals ORDER BY k");
  if (database.CarriesRealsExactly()) {
    ExpectSameBits(plain, kReals);
    return;
  }
  ASSERT_EQ(plain.size(), kReals.size());
  EXPECT_EQ(plain[0], 3.0);   // 2.9999999999999996
  EXPECT_EQ(plain[1], 0.25);  // 0.25000000000000006
  EXPECT_EQ(plain[2], 7.25);  // 7.2500000000000009
}

// Selected as the text of all their digits, doubles cross either engine
// whole: the form the queries use where a connection cuts them.
TEST_P(ValuesTest, DoublesAsTextOfAllTheirDigitsArriveBitForBit) {
  StoreReals(database_, kReals);
  ExpectSameBits(ReadReals(database, "SELECT printf('%!.20e', x) AS x FROM reals ORDER BY k"),
                 kReals);
}

TEST_P(ValuesTest, IntegersOfSixtyFourBitsArriveByValue) {
  RunSqlite(database_,
            "CREATE TABLE ints (k INTEGER, b BIGINT, i INTEGER);"
            "INSERT INTO ints VALUES (1, -9223372036854775808, 9007199254740993);"
            "INSERT INTO ints VALUES (2, 9223372036854775807, -2147483649);"
            "INSERT INTO ints VALUES (3, -1, 2147483647);");
  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open("SELECT b, i FROM ints ORDER BY k"), 1);
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {kInt64Min, 9007199254740993}, {kInt64Max, -2147483649LL}, {-1, 2147483647}};
  for (const auto& [b, i] : expected) {
    ASSERT_FALSE(recordset.IsEOF());
    CFieldValue value;
    ASSERT_EQ(recordset.GetFieldValue("b", value), 1);
    EXPECT_EQ(value, CFieldValue{b});
    ASSERT_EQ(recordset.GetFieldValue("i", value), 1);
    EXPECT_EQ(value, CFieldValue{i});  // the column widened to 64 bits
    recordset.MoveNext();
  }
  EXPECT_TRUE(recordset.IsEOF());
}

TEST_P(ValuesTest, TextArrivesAsStoredAndNullAsNull) {
  const std::string longText(5000, 'w');
  const std::vector<std::string> texts = {"Größe",     "",     "ab  ",  "  ab",
                                          "a\tb\r\nc", "it's", longText};
  std::string fixture = "CREATE TABLE texts (k INTEGER, s TEXT, v VARCHAR(10), f FLOAT);";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string quoted;
    for (const char c : texts[i]) {
      quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    fixture += "INSERT INTO texts VALUES (" + std::to_string(i) + ", '" + quoted + "', '" + quoted +
               "', 1.5);";
  }
  fixture += "INSERT INTO texts VALUES (99, NULL, NULL, NULL);";
  RunSqlite(database_, fixture);
  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open("SELECT k, s, v, f FROM texts ORDER BY k"), 1);
  for (const std::string& text : texts) {
    ASSERT_FALSE(recordset.IsEOF());
    CFieldValue value;
    ASSERT_EQ(recordset.GetFieldValue("s", value), 1);
    EXPECT_EQ(value, CFieldValue{text});
    ASSERT_EQ(recordset.GetFieldValue("v", value), 1);
    EXPECT_EQ(value, CFieldValue{text});
    recordset.MoveNext();
  }
  for (const char* column : {"s", "v", "f"}) {
    CFieldValue value;
    ASSERT_EQ(recordset.GetFieldValue(column, value), 1);
    EXPECT_EQ(value, CFieldValue{FieldNull{}}) << column;
  }
}

// SQLite keeps what it is given, whatever the column declares; SQL Server
// would have refused it. Both engines convert such a value by the rules of
// the field reads: into an integer column by truncation toward zero or by
// the text's leading digits, into a floating column by value.
struct Stored {
  const char* what;
  const char* column;
  const char* value;  // SQL literal
  std::int32_t asInt;
  double asDouble;
};

const Stored kStored[] = {
    {"text that is no number in an integer column", "i", "'abc'", 0, 0.0},
    {"text with leading digits in an integer column", "i", "'12 apples'", 12, 12.0},
    {"a real in an integer column", "i", "2.5", 2, 2.0},
    {"a negative real in an integer column", "i", "-2.5", -2, -2.0},
    {"a real beyond every integer in an integer column", "i", "1e300", kInt32Max,
     9223372036854775807.0},
    {"text that is no number in a floating column", "f", "'abc'", 0, 0.0},
    {"text with a leading number in a floating column", "f", "'12.5 kg'", 12, 12.5},
    {"an empty text in a floating column", "f", "''", 0, 0.0},
    {"an integer in a text column", "t", "5", 5, 5.0},
    {"a real in a text column", "t", "2.5", 2, 2.5},
    {"a hexadecimal text in a text column", "t", "'0x1A'", 0, 0.0},
};

TEST_P(ValuesTest, ValuesOfAnotherStorageClassConvertByTheFieldReadsRules) {
  std::string fixture = "CREATE TABLE mixed (k INTEGER, i INTEGER, f FLOAT, t TEXT);";
  int key = 0;
  for (const Stored& s : kStored) {
    fixture += "INSERT INTO mixed (k, " + std::string(s.column) + ") VALUES (" +
               std::to_string(key++) + ", " + s.value + ");";
  }
  RunSqlite(database_, fixture);
  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open("SELECT k, i, f, t FROM mixed ORDER BY k"), 1);
  for (const Stored& s : kStored) {
    ASSERT_FALSE(recordset.IsEOF()) << s.what;
    std::int32_t asInt = -1;
    double asDouble = -1.0;
    EXPECT_EQ(recordset.GetFieldInt(s.column, asInt), 1) << s.what;
    EXPECT_EQ(asInt, s.asInt) << s.what;
    EXPECT_EQ(recordset.GetFieldDouble(s.column, asDouble), 1) << s.what;
    EXPECT_EQ(asDouble, s.asDouble) << s.what;
    recordset.MoveNext();
  }
}

// Texts in numeric columns, and in a text column read as numbers, convert as
// SQLite's own CAST converts them, on either engine: by the decimal number
// they begin with, never as hexadecimal or as the words inf and nan. What
// CAST gives is asked of the same database through SQLite's library.
const char* const kNumberTexts[] = {
    "0x10",
    "0X1A",
    "inf",
    "-inf",
    "infinity",
    "INFINITY",
    "nan",
    "NaN",
    "  12.5 ",
    "\t7\n",
    "12.5e1x",
    "1e",
    "1e+",
    "2.5E-1",
    ".5",
    "5.",
    "-.5e-1",
    "1e400",
    "-1e400",
    "1e-400",
    "-0",
    "+3",
    "007",
    "99999999999999999999",
    "-99999999999999999999",
    "12 apples",
    "abc",
    "",
    "0x",
    "1,5",
    "- 4",
    "123456789012.75",
};

struct CastOf {
  std::int64_t asInteger = 0;
  double asReal = 0.0;
};

// CAST(<column> AS INTEGER) and CAST(<column> AS REAL) of every row, by key.
std::vector<CastOf> CastsOf(const std::filesystem::path& file, const std::string& column) {
  std::vector<CastOf> casts;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  const std::string sql = "SELECT CAST(" + column + " AS INTEGER), CAST(" + column +
                          " AS REAL) FROM numbers ORDER BY k";
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK);
  while (sqlite3_step(query) == SQLITE_ROW) {
    casts.push_back({sqlite3_column_int64(query, 0), sqlite3_column_double(query, 1)});
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  return casts;
}

std::int32_t Saturated(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

TEST_P(ValuesTest, NumberTextsConvertAsSqlitesCastDoes) {
  RunSqlite(database_, "CREATE TABLE numbers (k INTEGER, i INTEGER, f FLOAT, t TEXT);");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_.string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "INSERT INTO numbers VALUES (?, ?, ?, ?)", -1, &insert, nullptr),
        SQLITE_OK);
    int key = 0;
    for (const char* text : kNumberTexts) {
      sqlite3_bind_int(insert, 1, key++);
      for (int column = 2; column <= 4; ++column) {
        sqlite3_bind_text(insert, column, text, -1, SQLITE_STATIC);
      }
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  const struct {
    const char* column;
    bool asInteger;  // read with the integer read, else with the double read
  } reads[] = {{"i", true}, {"f", false}, {"t", true}, {"t", false}};
  for (const auto& read : reads) {
    const std::vector<CastOf> casts = CastsOf(database_, read.column);
    ASSERT_EQ(casts.size(), std::size(kNumberTexts));
    CScheduleRecordset recordset(database);
    ASSERT_EQ(recordset.Open("SELECT i, f, t FROM numbers ORDER BY k"), 1);
    for (std::size_t row = 0; row < casts.size(); ++row) {
      ASSERT_FALSE(recordset.IsEOF());
      const std::string what = std::string(read.column) + " '" + kNumberTexts[row] + "'";
      if (read.asInteger) {
        std::int32_t value = -1;
        EXPECT_EQ(recordset.GetFieldInt(read.column, value), 1) << what;
        EXPECT_EQ(value, Saturated(casts[row].asInteger)) << what;
      } else {
        double value = -1.0;
        EXPECT_EQ(recordset.GetFieldDouble(read.column, value), 1) << what;
        EXPECT_EQ(value, casts[row].asReal) << what;
      }
      recordset.MoveNext();
    }
  }
}

// What still differs: the driver cuts a real to 15 digits before it is
// converted, and hands a blob in a numeric column over as no number.
TEST_P(ValuesTest, WhatTheDriverCannotCarry) {
  RunSqlite(database_,
            "CREATE TABLE mixed (k INTEGER, i INTEGER);"
            "INSERT INTO mixed VALUES (1, 2.9999999999999996);"
            "INSERT INTO mixed VALUES (2, x'3132');");
  CScheduleRecordset recordset(database);
  ASSERT_EQ(recordset.Open("SELECT i FROM mixed ORDER BY k"), 1);
  const bool library = Engine() == EmbeddedEngine::Library;
  std::int32_t value = -1;
  ASSERT_EQ(recordset.GetFieldInt("i", value), 1);
  EXPECT_EQ(value, library ? 2 : 3);
  recordset.MoveNext();
  ASSERT_EQ(recordset.GetFieldInt("i", value), 1);
  EXPECT_EQ(value, library ? 12 : 0);  // the library reads the bytes "12" as text

  // The driver hands an infinite real over as SQLite spells it, "Inf", and
  // so a text 'Inf' cannot be told from one; the library reads it as CAST does.
  RunSqlite(database_,
            "CREATE TABLE words (k INTEGER, f FLOAT);"
            "INSERT INTO words VALUES (1, 'Inf'), (2, '-Inf'), (3, 1e999);");
  CScheduleRecordset words(database);
  ASSERT_EQ(words.Open("SELECT f FROM words ORDER BY k"), 1);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (const double expected : {library ? 0.0 : kInfinity, library ? 0.0 : -kInfinity, kInfinity}) {
    ASSERT_FALSE(words.IsEOF());
    double real = -1.0;
    ASSERT_EQ(words.GetFieldDouble("f", real), 1);
    EXPECT_EQ(real, expected);
    words.MoveNext();
  }
}

void Overwrite(const std::filesystem::path& file, std::uintmax_t from, std::uintmax_t length) {
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekp(static_cast<std::streamoff>(from));
  const std::string garbage(length, '\xAB');
  stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// A damaged file opens, as its header is only read by the first statement,
// which fails with the library's word for the damage.
TEST_P(ValuesTest, ADamagedFileFailsItsFirstStatementWithWhatIsWrong) {
  RunSqlite(database_,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO t SELECT i, 'row ' || i FROM n;");
  database.Close();
  const struct {
    const char* what;
    void (*damage)(const std::filesystem::path&);
    test::Refusal refusal;
  } cases[] = {
      {"header overwritten",
       [](const std::filesystem::path& f) { Overwrite(f, 0, 100); },
       {26, "file is not a database", "file is not a database", 26}},
      {"truncated inside its first page",
       [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 1000); },
       {11, "database disk image is malformed", "database disk image is malformed", 11}},
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = directory_.path() / (std::string(c.what) + ".sqlite");
    std::filesystem::copy_file(database_, file);
    c.damage(file);
    CScheduleDatabase damaged;
    ASSERT_EQ(Open(damaged, file), 1) << c.what;
    EXPECT_EQ(damaged.Execute("DELETE FROM t"), 0) << c.what;
    EXPECT_EQ(damaged.ReportText(), ReportOf(c.refusal, "DELETE FROM t")) << c.what;

    CScheduleRecordset recordset(damaged);
    testing::internal::CaptureStderr();
    EXPECT_EQ(recordset.Open("SELECT id FROM t"), 0) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              ReportOf(c.refusal, "SELECT id FROM t") + "\n")
        << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ValuesTest, testing::ValuesIn(test::kEngines),
                         test::EngineTestName);

}  // namespace
}  // namespace schedconv
