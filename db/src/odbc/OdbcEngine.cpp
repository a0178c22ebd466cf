// The ODBC engine: a connection through the driver manager, statements run to
// the end of every result, and query results read into the snapshot in
// blocks of bound rows where every column has a fixed size.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <variant>
#include <optional>
#include <utility>
#include <vector>

#include "CountQuery.h"
#include "DatabaseEngine.h"
#include "FieldConversion.h"
#include "Snapshot.h"
#include "odbc/OdbcConnection.h"

namespace schedconv {
namespace {

// Rows fetched at once when every column has a fixed size.
constexpr SQLULEN kBlockRows = 1024;
// A decimal's text: sign, 38 digits, point and terminator fit with room; and
// the driver's text of a number (at most 24 characters for a double).
constexpr std::size_t kNumberTextCapacity = 64;
// What SQLite calls itself as the database system a driver reached.
constexpr std::string_view kSqliteDbmsName = "SQLite";

ColumnKind KindOf(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_SMALLINT:
      return ColumnKind::Int16;
    case SQL_INTEGER:
      return ColumnKind::Int32;
    case SQL_BIGINT:
      return ColumnKind::Int64;
    case SQL_REAL:
      return ColumnKind::Float;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ColumnKind::Double;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return ColumnKind::Decimal;
    case SQL_TINYINT:
    case SQL_BIT:
      return ColumnKind::UInt8;
    default:
      return ColumnKind::Text;  // characters, dates, and whatever else: as text
  }
}

// Integers and floating values as the driver's text, for a driver whose
// traits ask for it: SQLite's driver converts a value whose storage class is
// not the column's type by rules of its own (a text that is no number as
// null, a real in an integer column by its leading digits), so its text is
// converted here by the rules of the field reads instead.
enum class Numbers { Typed, AsText };

// The decimal value of the driver's text; empty for a value beyond what a
// decimal value carries (96 bits of magnitude).
std::optional<FieldDecimal> DecimalOfText(std::string_view text) {
  const DecimalText parsed = ParseDecimalText(text);
  switch (parsed.status) {
    case DecimalTextStatus::Parsed:
      return parsed.value;
    case DecimalTextStatus::Overflow:
      return std::nullopt;
    case DecimalTextStatus::NotANumber:
      break;
  }
  throw MakeOwnError(kErrorTypeMismatch);
}

template <typename Value>
Value CellValue(const std::byte* cell) {
  Value value{};
  std::memcpy(&value, cell, sizeof(value));
  return value;
}

// A number fetched as the driver's text, whole.
void AppendNumberText(Snapshot& snapshot, std::size_t column, std::string_view text) {
  switch (snapshot.KindOf(column)) {
    case ColumnKind::Float:
      snapshot.AppendFloat(column, static_cast<float>(DriverTextToDouble(text)));
      return;
    case ColumnKind::Double:
      snapshot.AppendDouble(column, DriverTextToDouble(text));
      return;
    case ColumnKind::Decimal:
      if (text.size() >= kNumberTextCapacity) {
        snapshot.AppendUnreadable(column);  // beyond any decimal a field read carries
      } else if (const std::optional<FieldDecimal> value = DecimalOfText(text)) {
        snapshot.AppendDecimal(column, *value);
      } else {
        snapshot.AppendUnreadable(column);  // beyond what a field read carries
      }
      return;
    case ColumnKind::Text:
    case ColumnKind::Stored:
      snapshot.AppendText(column, text);
      return;
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Int64:
    case ColumnKind::UInt8:
      snapshot.AppendInteger(column, DriverTextToInt64(text));
      return;
  }
}

// One fetched value of a typed fixed-size column, as its binding fetched it.
void AppendTypedValue(Snapshot& snapshot, std::size_t column, const std::byte* cell) {
  switch (snapshot.KindOf(column)) {
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Int64:
    case ColumnKind::UInt8:
      snapshot.AppendInteger(column, CellValue<std::int64_t>(cell));
      return;
    case ColumnKind::Float:
      snapshot.AppendFloat(column, CellValue<float>(cell));
      return;
    case ColumnKind::Double:
      snapshot.AppendDouble(column, CellValue<double>(cell));
      return;
    case ColumnKind::Decimal:
    case ColumnKind::Text:
    case ColumnKind::Stored:
      return;  // fetched as text
  }
}

void SetStatementAttribute(const OdbcHandle& statement, SQLINTEGER attribute, SQLPOINTER value) {
  if (!odbc::Succeeded(::SQLSetStmtAttr(statement.get(), attribute, value, 0))) {
    throw statement.Error();
  }
}

// The rows the current result of a statement changed, added to `rows`; a
// result whose count the driver does not know adds nothing.
void CountChangedRows(const OdbcHandle& statement, SQLRETURN rc, std::int64_t& rows,
                      bool& counted) {
  if (rc == SQL_NO_DATA) {
    counted = true;  // the statement changed no row
    return;
  }
  SQLLEN count = -1;
  if (odbc::Succeeded(::SQLRowCount(statement.get(), &count)) && count >= 0) {
    rows += count;
    counted = true;
  }
}

// Runs a statement or batch to its end: every result of the batch is read,
// and the first of its statements that failed is the batch's failure.
// SQL_NO_DATA from the execution says only that its first statement changed
// no row; SQL_NO_DATA from SQLMoreResults that no result is left. Returns the
// rows the batch changed, as the driver counted them.
std::int64_t RunToEnd(const OdbcConnection& connection, const std::string& sql,
                      std::span<const std::string> parameters, TextParameterType type) {
  odbc::TextParameterBinding binding;  // outlives the statement's execution
  const OdbcHandle statement = connection.AllocateStatement();
  if (!parameters.empty() &&
      !odbc::Succeeded(
          binding.Bind(statement.get(), parameters, type == TextParameterType::UnicodeText))) {
    throw statement.Error();
  }
  std::int64_t rows = 0;
  bool counted = false;
  SQLRETURN rc = odbc::ExecDirect(statement.get(), sql);
  for (;;) {
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
      throw statement.Error();
    }
    CountChangedRows(statement, rc, rows, counted);
    rc = ::SQLMoreResults(statement.get());
    if (rc == SQL_NO_DATA) {
      return counted ? rows : kRowsUnknown;
    }
  }
}

// How the values of a result come from the driver.
struct ReadingOptions {
  // Integers and floating values as the driver's text (its traits ask for it).
  Numbers numbers = Numbers::Typed;
  // A bound value cut to its buffer can be read again whole by SQLGetData.
  bool readsBoundValuesAgain = false;
};

// How one result column is fetched.
enum class CellFetch {
  Typed,  // into a bound buffer of its C type's size
  Text,   // into a bound buffer of text, a longer value read again whole
  Unbound,  // by SQLGetData, piece by piece
};

// One column's buffer for the rows fetched at once: values and indicators.
struct BoundColumn {
  CellFetch fetch = CellFetch::Typed;
  bool bound = true;  // false: a typed value read by SQLGetData into the buffer
  SQLSMALLINT cType = SQL_C_CHAR;
  std::size_t size = 0;  // bytes of one value
  std::vector<std::byte> data;
  std::vector<SQLLEN> indicators;
};

// Characters of a text value fetched into a bound buffer: every number's text
// fits, and most texts.
constexpr std::size_t kBoundTextCharacters = kNumberTextCapacity;

// Runs a query on a statement of its own and reads its result into a
// snapshot, all of it or a few rows at a time. Where every column has a fixed
// size, rows come in blocks of bound column arrays; where a value may be of
// any length (text, and numbers as the driver's text), rows come one at a
// time into bound buffers, and a value longer than its buffer is read again
// whole; a driver that cannot read a bound value again gives such columns by
// SQLGetData alone.
class ResultReader {
 public:
  ResultReader(OdbcHandle statement, ReadingOptions options)
      : options_(options), statement_(std::move(statement)) {}

  void Execute(const std::string& query) {
    const SQLRETURN rc = odbc::ExecDirect(statement_.get(), query);
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
      throw statement_.Error();
    }
  }

  // The result's columns added to the snapshot, and the buffers bound.
  void DescribeColumns(Snapshot& snapshot) {
    SQLSMALLINT count = 0;
    if (!odbc::Succeeded(::SQLNumResultCols(statement_.get(), &count))) {
      throw statement_.Error();
    }
    for (SQLSMALLINT number = 1; number <= count; ++number) {
      odbc::ColumnDescription description;
      if (!odbc::Succeeded(odbc::DescribeColumn(statement_.get(), static_cast<SQLUSMALLINT>(number),
                                                description))) {
        throw statement_.Error();
      }
      snapshot.AddColumn(std::move(description.name), KindOf(description.dataType));
    }
    if (count != 0) {
      Bind(snapshot);
    }
  }

  // Up to `limit` more rows into the snapshot; false once the result has ended.
  bool Read(Snapshot& snapshot, std::size_t limit) {
    if (ended_ || columns_.empty()) {
      ended_ = true;  // a statement that returned no rows at all has ended
      return false;
    }
    std::size_t read = 0;
    while (read < limit) {
      const SQLRETURN rc = ::SQLFetch(statement_.get());
      if (rc == SQL_NO_DATA) {
        ended_ = true;
        return false;
      }
      const auto rows = static_cast<std::size_t>(std::min(fetched_, blockRows_));
      const auto statusEnd = rowStatus_.begin() + static_cast<std::ptrdiff_t>(rows);
      if (!odbc::Succeeded(rc) ||
          std::find(rowStatus_.begin(), statusEnd, SQL_ROW_ERROR) != statusEnd) {
        throw statement_.Error();
      }
      AppendFetched(snapshot, rows);
      read += rows;
    }
    return true;
  }

  // The rows one Read call fetches at a time.
  [[nodiscard]] std::size_t BlockRows() const { return static_cast<std::size_t>(blockRows_); }

 private:
  void Bind(const Snapshot& snapshot) {
    columns_.resize(snapshot.ColumnCount());
    bool anyVariable = false;
    bool anyUnbound = false;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      PlanColumn(snapshot.KindOf(c), columns_[c]);
      anyVariable = anyVariable || columns_[c].fetch != CellFetch::Typed;
      anyUnbound = anyUnbound || columns_[c].fetch == CellFetch::Unbound;
    }
    if (anyUnbound) {
      // SQLGetData may read only the columns after the last bound one: none
      // is bound, every value is read by SQLGetData.
      for (BoundColumn& column : columns_) {
        column.bound = false;
      }
    }
    blockRows_ = anyVariable ? 1 : kBlockRows;
    SetStatementAttribute(statement_, SQL_ATTR_ROW_BIND_TYPE, AttributeValue(SQL_BIND_BY_COLUMN));
    SetStatementAttribute(statement_, SQL_ATTR_ROW_ARRAY_SIZE, AttributeValue(blockRows_));
    if (!odbc::Succeeded(
            ::SQLGetStmtAttr(statement_.get(), SQL_ATTR_ROW_ARRAY_SIZE, &blockRows_, 0, nullptr)) ||
        blockRows_ == 0) {
      throw statement_.Error();
    }
    rowStatus_.resize(blockRows_);
    SetStatementAttribute(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_);
    SetStatementAttribute(statement_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data());
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      BoundColumn& column = columns_[c];
      if (column.fetch == CellFetch::Unbound) {
        continue;
      }
      column.data.resize(column.size * blockRows_);
      column.indicators.resize(blockRows_);
      if (!column.bound) {
        continue;  // its buffer takes the value SQLGetData reads
      }
      if (!odbc::Succeeded(::SQLBindCol(statement_.get(), static_cast<SQLUSMALLINT>(c + 1),
                                        column.cType, column.data.data(),
                                        static_cast<SQLLEN>(column.size),
                                        column.indicators.data()))) {
        throw statement_.Error();
      }
    }
  }

  void PlanColumn(ColumnKind kind, BoundColumn& column) const {
    const bool asText = kind == ColumnKind::Text || kind == ColumnKind::Stored ||
                        kind == ColumnKind::Decimal || options_.numbers == Numbers::AsText;
    if (!asText) {
      column.fetch = CellFetch::Typed;
      switch (kind) {
        case ColumnKind::Float:
          column.cType = SQL_C_FLOAT;
          column.size = sizeof(float);
          return;
        case ColumnKind::Double:
          column.cType = SQL_C_DOUBLE;
          column.size = sizeof(double);
          return;
        default:
          column.cType = SQL_C_SBIGINT;  // stored in the column's width
          column.size = sizeof(std::int64_t);
          return;
      }
    }
    if (kind == ColumnKind::Decimal && options_.numbers == Numbers::Typed) {
      // A decimal's text has at most its sign, 38 digits and the point.
      column.fetch = CellFetch::Typed;
      column.cType = SQL_C_CHAR;
      column.size = kNumberTextCapacity;
      return;
    }
    if (!options_.readsBoundValuesAgain) {
      column.fetch = CellFetch::Unbound;
      return;
    }
    column.fetch = CellFetch::Text;
    const bool isText = kind == ColumnKind::Text || kind == ColumnKind::Stored;
    column.cType = isText ? odbc::kCharType : SQL_C_CHAR;
    column.size = (kBoundTextCharacters + 1) * (isText ? sizeof(odbc::Char) : 1);
  }

  void AppendFetched(Snapshot& snapshot, std::size_t rows) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const BoundColumn& column = columns_[c];
      if (!column.bound && column.fetch == CellFetch::Typed) {
        GetTyped(c);
      }
      switch (column.fetch) {
        case CellFetch::Typed:
          for (std::size_t i = 0; i < rows; ++i) {
            AppendTyped(snapshot, c, column, i);
          }
          break;
        case CellFetch::Text:
          AppendBoundText(snapshot, c, column);  // one row at a time
          break;
        case CellFetch::Unbound:
          AppendUnbound(snapshot, c);
          break;
      }
    }
    snapshot.AddRows(rows);
  }

  static void AppendTyped(Snapshot& snapshot, std::size_t c, const BoundColumn& column,
                          std::size_t row) {
    const SQLLEN indicator = column.indicators[row];
    const std::byte* cell = column.data.data() + row * column.size;
    if (indicator == SQL_NULL_DATA) {
      snapshot.AppendNull(c);
    } else if (column.cType == SQL_C_CHAR) {
      // A decimal's text; one that does not fit is beyond any decimal value.
      const bool cut = indicator == SQL_NO_TOTAL || indicator >= SQLLEN{kNumberTextCapacity};
      AppendNumberText(snapshot, c,
                       cut ? std::string_view(reinterpret_cast<const char*>(cell),
                                              kNumberTextCapacity)
                           : std::string_view(reinterpret_cast<const char*>(cell),
                                              static_cast<std::size_t>(indicator)));
    } else {
      AppendTypedValue(snapshot, c, cell);
    }
  }

  // The value of the one row fetched, as text, read again whole when its
  // buffer cut it.
  void AppendBoundText(Snapshot& snapshot, std::size_t c, const BoundColumn& column) {
    const SQLLEN indicator = column.indicators[0];
    if (indicator == SQL_NULL_DATA) {
      snapshot.AppendNull(c);
      return;
    }
    const bool cut = indicator == SQL_NO_TOTAL ||
                     indicator > static_cast<SQLLEN>(column.size - CharacterSize(column));
    text_.clear();
    if (cut) {
      bool isNull = false;
      if (!odbc::Succeeded(textReader_.Append(statement_.get(), static_cast<SQLUSMALLINT>(c + 1),
                                              text_, isNull))) {
        throw statement_.Error();
      }
    } else if (column.cType == SQL_C_CHAR) {
      text_.assign(reinterpret_cast<const char*>(column.data.data()),
                   static_cast<std::size_t>(indicator));
    } else {
      odbc::AppendFromCallText(reinterpret_cast<const odbc::Char*>(column.data.data()),
                               static_cast<std::size_t>(indicator) / sizeof(odbc::Char), text_);
    }
    AppendTextValue(snapshot, c);
  }

  // A typed value of the one row fetched, by SQLGetData into its buffer.
  void GetTyped(std::size_t c) {
    BoundColumn& column = columns_[c];
    if (!odbc::Succeeded(::SQLGetData(statement_.get(), static_cast<SQLUSMALLINT>(c + 1),
                                      column.cType, column.data.data(),
                                      static_cast<SQLLEN>(column.size),
                                      column.indicators.data()))) {
      throw statement_.Error();
    }
  }

  // The value of the one row fetched, by SQLGetData.
  void AppendUnbound(Snapshot& snapshot, std::size_t c) {
    text_.clear();
    bool isNull = false;
    if (!odbc::Succeeded(textReader_.Append(statement_.get(), static_cast<SQLUSMALLINT>(c + 1),
                                            text_, isNull))) {
      throw statement_.Error();
    }
    if (isNull) {
      snapshot.AppendNull(c);
      return;
    }
    AppendTextValue(snapshot, c);
  }

  void AppendTextValue(Snapshot& snapshot, std::size_t c) const {
    const ColumnKind kind = snapshot.KindOf(c);
    if (kind == ColumnKind::Text || kind == ColumnKind::Stored) {
      snapshot.AppendText(c, text_);
    } else {
      AppendNumberText(snapshot, c, text_);
    }
  }

  static std::size_t CharacterSize(const BoundColumn& column) {
    return column.cType == SQL_C_CHAR ? 1 : sizeof(odbc::Char);
  }

  ReadingOptions options_;
  odbc::TextDataReader textReader_;
  std::string text_;  // one text value, as it is put together
  // What the driver writes into while fetching.
  std::vector<BoundColumn> columns_;
  std::vector<SQLUSMALLINT> rowStatus_;
  SQLULEN blockRows_ = 1;
  SQLULEN fetched_ = 0;
  bool ended_ = false;
  OdbcHandle statement_;  // last: freed before the buffers bound to it go
};

// Rows a stream reads at a time, at least one block.
constexpr std::size_t kStreamRows = 256;

// A query read forward on its own statement; its count was taken just before
// it ran, by a statement of its own (a driver serves one statement of a
// connection at a time while a result is being read).
class OdbcRowStream final : public RowStream {
 public:
  OdbcRowStream(std::unique_ptr<ResultReader> reader, std::int64_t count)
      : reader_(std::move(reader)), count_(count) {}

  void Start(Snapshot& rows) { Read(rows); }

  bool Next(Snapshot& rows) override {
    rows.ClearRows();
    if (!reader_) {
      return false;
    }
    Read(rows);
    return rows.RowCount() != 0;
  }

  std::int64_t Count() override { return count_; }

 private:
  void Read(Snapshot& rows) {
    bool more = false;
    try {
      more = reader_->Read(rows, std::max(kStreamRows, reader_->BlockRows()));
    } catch (...) {
      reader_.reset();
      throw;
    }
    if (!more) {
      reader_.reset();  // the statement freed once its rows are read
    }
  }

  std::unique_ptr<ResultReader> reader_;  // null once ended
  std::int64_t count_;
};

// A driver that opens any file and reads it only at the first statement (the
// SQLite driver) would open a file that is no database, or whose schema is
// damaged, like a sound one and fail later, after the run had begun. Reading
// the schema at the open makes it a failed connection. A lock held by another
// writer is no damage (the driver's native error is SQLite's code, 5 or 6):
// the connection opens, and its statements wait for the lock.
bool SchemaReadable(const OdbcConnection& connection, std::string* failure) {
  constexpr std::uint32_t kBusy = 5;
  constexpr std::uint32_t kLocked = 6;
  try {
    (void)RunToEnd(connection, kSchemaQuery, {}, TextParameterType::Text);
  } catch (const CScheduleError& error) {
    if (error.code == kBusy || error.code == kLocked) {
      return true;
    }
    if (failure != nullptr) {
      *failure = error.description.value_or(error.message);
    }
    return false;
  }
  return true;
}

class OdbcEngine final : public DatabaseEngine {
 public:
  OdbcEngine(std::unique_ptr<OdbcConnection> connection, std::string name, DatabaseKind kind,
             const DriverTraits& driver)
      : connection_(std::move(connection)), name_(std::move(name)), kind_(kind), driver_(driver) {}

  void Close() override { connection_->Disconnect(); }

  std::int64_t Execute(const std::string& sql, std::span<const std::string> parameters,
                       TextParameterType type) override {
    WaitForLocksOver(driver_.runsAtLock);
    return RunToEnd(*connection_, sql, parameters, type);
  }

  void Fetch(const std::string& query, Snapshot& snapshot) override {
    WaitForLocksOver(1);
    ResultReader reader(connection_->AllocateStatement(), Options());
    reader.Execute(query);
    reader.DescribeColumns(snapshot);
    while (reader.Read(snapshot, std::numeric_limits<std::size_t>::max())) {
    }
  }

  std::unique_ptr<RowStream> Stream(const std::string& query, Snapshot& rows) override {
    WaitForLocksOver(1);
    const std::int64_t count = CountOf(query);
    auto reader = std::make_unique<ResultReader>(connection_->AllocateStatement(), Options());
    reader->Execute(query);
    reader->DescribeColumns(rows);
    auto stream = std::make_unique<OdbcRowStream>(std::move(reader), count);
    stream->Start(rows);
    return stream;
  }

  [[nodiscard]] DatabaseKind Kind() const override { return kind_; }
  [[nodiscard]] std::string Name() const override { return name_; }

  [[nodiscard]] std::string Description() const override {
    return "ODBC, driver " + connection_->Info(SQL_DRIVER_NAME) + " " +
           connection_->Info(SQL_DRIVER_VER);
  }

  // The SQLite ODBC driver hands every floating value over as text of 15
  // significant digits, however it is asked for it: 2.9999999999999996
  // arrives as 3.
  [[nodiscard]] bool CarriesRealsExactly() const override { return !driver_.cutsReals; }

 private:
  // Where the driver's database waits for another writer's lock (SQLite):
  // sets its wait so that `runs` runs of what comes next wait
  // kLockWaitMilliseconds in all, unless it is set so already.
  void WaitForLocksOver(int runs) {
    if (driver_.lockWaitStatement.empty()) {
      return;
    }
    const int wait = kLockWaitMilliseconds / runs;
    if (wait == lockWait_) {
      return;
    }
    (void)RunToEnd(*connection_, std::string(driver_.lockWaitStatement) + std::to_string(wait), {},
                   TextParameterType::Text);
    lockWait_ = wait;
  }

  [[nodiscard]] ReadingOptions Options() const {
    return {driver_.numbersAsText ? Numbers::AsText : Numbers::Typed,
            driver_.readsBoundValuesAgain};
  }

  // The rows of the query, counted by a statement of its own; a count that
  // returns no row (no result at all) counts none, as the query's own result
  // would then be read.
  std::int64_t CountOf(const std::string& query) {
    ResultReader reader(connection_->AllocateStatement(), Options());
    reader.Execute(CountQueryOf(query));
    Snapshot counted;
    reader.DescribeColumns(counted);
    while (reader.Read(counted, std::numeric_limits<std::size_t>::max())) {
    }
    if (counted.RowCount() == 0 || counted.ColumnCount() == 0) {
      return 0;
    }
    const CFieldValue value = counted.Value(0, 0);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      return *integer;
    }
    return static_cast<std::int64_t>(FieldToDouble(value));
  }

  std::unique_ptr<OdbcConnection> connection_;
  std::string name_;  // SQL_DBMS_NAME, asked once when connected
  DatabaseKind kind_;
  const DriverTraits& driver_;
  int lockWait_ = -1;  // the wait last set, -1 before the first
};

// The kind of database a connection reached, by the name its database system
// gives itself.
DatabaseKind KindOfDbms(std::string_view name) {
  return name == kSqliteDbmsName ? DatabaseKind::Sqlite : DatabaseKind::SqlServer;
}

// The traits the connection is read with: those of the driver named, except
// that SQLite is reached only through the SQLite ODBC driver, whatever name
// the connection string gave it.
const DriverTraits& TraitsOfReached(DriverFamily named, DatabaseKind kind) {
  return TraitsOf(kind == DatabaseKind::Sqlite ? DriverFamily::SqliteOdbc : named);
}

}  // namespace

std::unique_ptr<DatabaseEngine> OpenOdbcEngine(const std::string& connectionString,
                                               const ConnectionTimeouts& timeouts,
                                               DriverFamily driver, std::string* failure,
                                               ConnectionFailureCause* cause) {
  std::unique_ptr<OdbcConnection> connection = OdbcConnection::Create();
  if (!connection) {
    if (failure != nullptr) {
      *failure = "the driver manager gave no connection handle";
    }
    return nullptr;
  }
  if (!connection->Connect(connectionString, timeouts, TraitsOf(driver).connectCall)) {
    if (failure != nullptr) {
      *failure = connection->ConnectFailure();
    }
    if (cause != nullptr) {
      *cause = connection->ConnectFailureCause();
    }
    return nullptr;
  }
  std::string name = connection->DbmsName();
  const DatabaseKind kind = KindOfDbms(name);
  const DriverTraits& traits = TraitsOfReached(driver, kind);
  if (traits.readsFileLate && !SchemaReadable(*connection, failure)) {
    return nullptr;
  }
  return std::make_unique<OdbcEngine>(std::move(connection), std::move(name), kind, traits);
}

}  // namespace schedconv
