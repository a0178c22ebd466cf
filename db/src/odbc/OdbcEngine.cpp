// The ODBC engine: a connection through the driver manager, statements run to
// the end of every result, and query results read into the snapshot in
// blocks of bound rows where every column has a fixed size.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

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

// How a fixed-size column is fetched: the C type and the size of one value.
struct CellBinding {
  SQLSMALLINT cType = SQL_C_CHAR;
  std::size_t size = 0;
};

// Integers and floating values as the driver's text, for a driver whose
// traits ask for it: SQLite's driver converts a value whose storage class is
// not the column's type by rules of its own (a text that is no number as
// null, a real in an integer column by its leading digits), so its text is
// converted here by the rules of the field reads instead.
enum class Numbers { Typed, AsText };

CellBinding BindingOf(ColumnKind kind, Numbers numbers) {
  if (numbers == Numbers::AsText && kind != ColumnKind::Text) {
    return {SQL_C_CHAR, kNumberTextCapacity};
  }
  switch (kind) {
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Int64:
    case ColumnKind::UInt8:
      return {SQL_C_SBIGINT, sizeof(std::int64_t)};  // stored in the column's width
    case ColumnKind::Float:
      return {SQL_C_FLOAT, sizeof(float)};
    case ColumnKind::Double:
      return {SQL_C_DOUBLE, sizeof(double)};
    case ColumnKind::Decimal:
      return {SQL_C_CHAR, kNumberTextCapacity};  // as text, parsed here
    case ColumnKind::Text:
      break;
  }
  return {SQL_C_CHAR, 0};
}

// The decimal value of the driver's text; empty for a value beyond what a
// decimal value carries (96 bits of magnitude).
std::optional<FieldDecimal> DecimalOfText(const std::byte* text, SQLLEN length) {
  if (length < 0 || static_cast<std::size_t>(length) >= kNumberTextCapacity) {
    return std::nullopt;
  }
  const DecimalText parsed = ParseDecimalText(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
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

// The text of a value fetched as SQL_C_CHAR, as much as the cell holds (a
// text cut there reads as its beginning does).
std::string_view CellText(const std::byte* cell, SQLLEN indicator) {
  const auto length = indicator == SQL_NO_TOTAL || indicator >= SQLLEN{kNumberTextCapacity}
                          ? kNumberTextCapacity - 1
                          : static_cast<std::size_t>(std::max<SQLLEN>(indicator, 0));
  return {reinterpret_cast<const char*>(cell), length};
}

// A number fetched as the driver's text.
void AppendNumberText(Snapshot& snapshot, std::size_t column, std::string_view text) {
  switch (snapshot.KindOf(column)) {
    case ColumnKind::Float:
      snapshot.AppendFloat(column, static_cast<float>(DriverTextToDouble(text)));
      return;
    case ColumnKind::Double:
      snapshot.AppendDouble(column, DriverTextToDouble(text));
      return;
    case ColumnKind::Decimal:
    case ColumnKind::Text:
      return;  // fetched as they are
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Int64:
    case ColumnKind::UInt8:
      snapshot.AppendInteger(column, DriverTextToInt64(text));
      return;
  }
}

// One fetched value of a fixed-size column, as its binding fetched it, with
// its length/null indicator.
void AppendFixedValue(Snapshot& snapshot, std::size_t column, const CellBinding& binding,
                      const std::byte* cell, SQLLEN indicator) {
  if (indicator == SQL_NULL_DATA) {
    snapshot.AppendNull(column);
    return;
  }
  const ColumnKind kind = snapshot.KindOf(column);
  if (binding.cType == SQL_C_CHAR && kind != ColumnKind::Decimal) {
    AppendNumberText(snapshot, column, CellText(cell, indicator));
    return;
  }
  switch (kind) {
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
      if (const std::optional<FieldDecimal> value = DecimalOfText(cell, indicator)) {
        snapshot.AppendDecimal(column, *value);
      } else {
        snapshot.AppendUnreadable(column);  // beyond what a field read carries
      }
      return;
    case ColumnKind::Text:
      return;  // text values are read one by one
  }
}

void SetStatementAttribute(const OdbcHandle& statement, SQLINTEGER attribute, SQLPOINTER value) {
  if (!odbc::Succeeded(::SQLSetStmtAttr(statement.get(), attribute, value, 0))) {
    throw statement.Error();
  }
}

// A fixed-size column's share of one block: values and indicators.
struct BlockColumn {
  std::vector<std::byte> data;
  std::vector<SQLLEN> indicators;
  CellBinding binding;
};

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

// Runs a query on a statement of its own and reads its result into a snapshot.
class SnapshotReader {
 public:
  SnapshotReader(Snapshot& snapshot, OdbcHandle statement, Numbers numbers)
      : snapshot_(snapshot), numbers_(numbers), statement_(std::move(statement)) {}

  void Execute(const std::string& query) {
    const SQLRETURN rc = odbc::ExecDirect(statement_.get(), query);
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
      throw statement_.Error();
    }
  }

  void DescribeColumns() {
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
      snapshot_.AddColumn(std::move(description.name), KindOf(description.dataType));
    }
  }

  void ReadAll() {
    const std::size_t columns = snapshot_.ColumnCount();
    if (columns == 0) {
      return;  // the statement returned no rows at all
    }
    for (std::size_t c = 0; c < columns; ++c) {
      if (snapshot_.KindOf(c) == ColumnKind::Text) {
        ReadRowByRow();
        return;
      }
    }
    ReadInBlocks();
  }

 private:
  // Every column has a fixed size: blocks of rows into bound column arrays.
  void ReadInBlocks() {
    SetStatementAttribute(statement_, SQL_ATTR_ROW_BIND_TYPE, AttributeValue(SQL_BIND_BY_COLUMN));
    SetStatementAttribute(statement_, SQL_ATTR_ROW_ARRAY_SIZE, AttributeValue(kBlockRows));
    SQLULEN blockRows = 0;
    if (!odbc::Succeeded(
            ::SQLGetStmtAttr(statement_.get(), SQL_ATTR_ROW_ARRAY_SIZE, &blockRows, 0, nullptr)) ||
        blockRows == 0) {
      throw statement_.Error();
    }
    rowStatus_.resize(blockRows);
    SetStatementAttribute(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_);
    SetStatementAttribute(statement_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data());
    BindBlock(blockRows);
    for (;;) {
      const SQLRETURN rc = ::SQLFetch(statement_.get());
      if (rc == SQL_NO_DATA) {
        break;
      }
      const auto rows = static_cast<std::size_t>(std::min(fetched_, blockRows));
      const auto statusEnd = rowStatus_.begin() + static_cast<std::ptrdiff_t>(rows);
      if (!odbc::Succeeded(rc) ||
          std::find(rowStatus_.begin(), statusEnd, SQL_ROW_ERROR) != statusEnd) {
        throw statement_.Error();
      }
      for (std::size_t c = 0; c < block_.size(); ++c) {
        const BlockColumn& column = block_[c];
        for (std::size_t i = 0; i < rows; ++i) {
          AppendFixedValue(snapshot_, c, column.binding,
                           column.data.data() + i * column.binding.size, column.indicators[i]);
        }
      }
      snapshot_.AddRows(rows);
    }
  }

  void BindBlock(SQLULEN blockRows) {
    block_.resize(snapshot_.ColumnCount());
    for (std::size_t c = 0; c < block_.size(); ++c) {
      BlockColumn& column = block_[c];
      column.binding = BindingOf(snapshot_.KindOf(c), numbers_);
      column.data.resize(column.binding.size * blockRows);
      column.indicators.resize(blockRows);
      if (!odbc::Succeeded(::SQLBindCol(statement_.get(), static_cast<SQLUSMALLINT>(c + 1),
                                        column.binding.cType, column.data.data(),
                                        static_cast<SQLLEN>(column.binding.size),
                                        column.indicators.data()))) {
        throw statement_.Error();
      }
    }
  }

  // A text column is in the result: row by row, each value by SQLGetData.
  void ReadRowByRow() {
    for (;;) {
      const SQLRETURN rc = ::SQLFetch(statement_.get());
      if (rc == SQL_NO_DATA) {
        break;
      }
      if (!odbc::Succeeded(rc)) {
        throw statement_.Error();
      }
      for (std::size_t c = 0; c < snapshot_.ColumnCount(); ++c) {
        ReadCell(c);
      }
      snapshot_.AddRows(1);
    }
  }

  void ReadCell(std::size_t c) {
    const auto number = static_cast<SQLUSMALLINT>(c + 1);
    const ColumnKind kind = snapshot_.KindOf(c);
    if (kind == ColumnKind::Text) {
      snapshot_.AppendTextWith(c, [&](std::string& buffer) {
        bool isNull = false;
        if (!odbc::Succeeded(textReader_.Append(statement_.get(), number, buffer, isNull))) {
          throw statement_.Error();
        }
        return !isNull;
      });
      return;
    }
    const CellBinding binding = BindingOf(kind, numbers_);
    std::array<std::byte, kNumberTextCapacity> cell{};
    SQLLEN indicator = 0;
    if (!odbc::Succeeded(::SQLGetData(statement_.get(), number, binding.cType, cell.data(),
                                      static_cast<SQLLEN>(cell.size()), &indicator))) {
      throw statement_.Error();
    }
    AppendFixedValue(snapshot_, c, binding, cell.data(), indicator);
  }

  Snapshot& snapshot_;
  Numbers numbers_;
  odbc::TextDataReader textReader_;
  // What the driver writes into while fetching blocks.
  std::vector<BlockColumn> block_;
  std::vector<SQLUSMALLINT> rowStatus_;
  SQLULEN fetched_ = 0;
  OdbcHandle statement_;  // last: freed before the buffers bound to it go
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
    return RunToEnd(*connection_, sql, parameters, type);
  }

  void Fetch(const std::string& query, Snapshot& snapshot) override {
    SnapshotReader reader(snapshot, connection_->AllocateStatement(),
                          driver_.numbersAsText ? Numbers::AsText : Numbers::Typed);
    reader.Execute(query);
    reader.DescribeColumns();
    reader.ReadAll();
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
  std::unique_ptr<OdbcConnection> connection_;
  std::string name_;  // SQL_DBMS_NAME, asked once when connected
  DatabaseKind kind_;
  const DriverTraits& driver_;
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
