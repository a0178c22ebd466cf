#include "Snapshot.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "FieldConversion.h"
#include "OdbcConnection.h"

namespace schedconv {
namespace {

// Rows fetched at once when every column has a fixed size.
constexpr SQLULEN kBlockRows = 1024;
// A decimal's text: sign, 38 digits, point and terminator fit with room.
constexpr std::size_t kDecimalTextCapacity = 64;

// The column types; each is the index of its alternative in ColumnValues.
enum class ColumnKind : std::size_t { Int16, Int32, Int64, Float, Double, Decimal, UInt8, Text };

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

ColumnValues EmptyValues(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Int16:
      return std::vector<std::int16_t>{};
    case ColumnKind::Int32:
      return std::vector<std::int32_t>{};
    case ColumnKind::Int64:
      return std::vector<std::int64_t>{};
    case ColumnKind::Float:
      return std::vector<float>{};
    case ColumnKind::Double:
      return std::vector<double>{};
    case ColumnKind::Decimal:
      return std::vector<FieldDecimal>{};
    case ColumnKind::UInt8:
      return std::vector<std::uint8_t>{};
    case ColumnKind::Text:
      break;
  }
  return std::vector<TextSlice>{};
}

// How a fixed-size column is fetched: the C type and the size of one value.
struct CellBinding {
  SQLSMALLINT cType = SQL_C_CHAR;
  std::size_t size = 0;
};

CellBinding BindingOf(ColumnKind kind) {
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
      return {SQL_C_CHAR, kDecimalTextCapacity};  // as text, parsed here
    case ColumnKind::Text:
      break;
  }
  return {SQL_C_CHAR, 0};
}

// The decimal value of the driver's text; empty for a value beyond what a
// decimal value carries (96 bits of magnitude).
std::optional<FieldDecimal> DecimalOfText(const std::byte* text, SQLLEN length) {
  if (length < 0 || static_cast<std::size_t>(length) >= kDecimalTextCapacity) {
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

// Integers arrive as 64-bit values. A column keeps the width its type
// declares while every value fits it and widens to 64 bits at the first that
// does not: a database without fixed column types can hold larger values than
// a column declares, and they are kept by value.
void AppendIntegers(SnapshotColumn& column, const std::byte* data, const SQLLEN* indicators,
                    std::size_t count) {
  const auto valueAt = [&](std::size_t i) {
    std::int64_t value = 0;
    if (indicators[i] != SQL_NULL_DATA) {
      std::memcpy(&value, data + i * sizeof(value), sizeof(value));
    }
    return value;
  };
  const std::size_t fitting = std::visit(
      [&](auto& values) -> std::size_t {
        using Value = typename std::decay_t<decltype(values)>::value_type;
        if constexpr (std::is_integral_v<Value>) {
          for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t value = valueAt(i);
            if (!std::in_range<Value>(value)) {
              return i;
            }
            values.push_back(static_cast<Value>(value));
          }
        }
        return count;
      },
      column.values);
  if (fitting == count) {
    return;
  }
  std::vector<std::int64_t> wide;
  std::visit(
      [&](const auto& values) {
        using Value = typename std::decay_t<decltype(values)>::value_type;
        if constexpr (std::is_integral_v<Value>) {
          wide.assign(values.begin(), values.end());
        }
      },
      column.values);
  for (std::size_t i = fitting; i < count; ++i) {
    wide.push_back(valueAt(i));
  }
  column.values = std::move(wide);
}

// A value the decimal value cannot carry is kept as unreadable: reading it
// fails like the read of any value that cannot be copied, and the rest of the
// row and of the result are read as usual.
void AppendDecimals(SnapshotColumn& column, const std::byte* data, const SQLLEN* indicators,
                    std::size_t count) {
  auto& values = std::get<std::vector<FieldDecimal>>(column.values);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<FieldDecimal> value;
    if (indicators[i] == SQL_NULL_DATA) {
      value = FieldDecimal{};
    } else {
      value = DecimalOfText(data + i * kDecimalTextCapacity, indicators[i]);
    }
    if (!value) {
      column.unreadable.resize(values.size(), false);  // the rows before the first
      column.unreadable.push_back(true);
    } else if (!column.unreadable.empty()) {
      column.unreadable.push_back(false);
    }
    values.push_back(value.value_or(FieldDecimal{}));
  }
}

template <typename Value>
void AppendFloating(std::vector<Value>& values, const std::byte* data, const SQLLEN* indicators,
                    std::size_t count) {
  const std::size_t start = values.size();
  values.resize(start + count);
  std::memcpy(values.data() + start, data, count * sizeof(Value));
  for (std::size_t i = 0; i < count; ++i) {
    if (indicators[i] == SQL_NULL_DATA) {
      values[start + i] = Value{};
    }
  }
}

// Appends `count` fetched values of a fixed-size column, laid out one after
// the other as its binding fetches them, with their length/null indicators.
void AppendFixedValues(SnapshotColumn& column, ColumnKind kind, const std::byte* data,
                       const SQLLEN* indicators, std::size_t count) {
  switch (kind) {
    case ColumnKind::Int16:
    case ColumnKind::Int32:
    case ColumnKind::Int64:
    case ColumnKind::UInt8:
      AppendIntegers(column, data, indicators, count);
      break;
    case ColumnKind::Float:
      AppendFloating(std::get<std::vector<float>>(column.values), data, indicators, count);
      break;
    case ColumnKind::Double:
      AppendFloating(std::get<std::vector<double>>(column.values), data, indicators, count);
      break;
    case ColumnKind::Decimal:
      AppendDecimals(column, data, indicators, count);
      break;
    case ColumnKind::Text:
      return;  // text values are read one by one
  }
  for (std::size_t i = 0; i < count; ++i) {
    column.nulls.push_back(indicators[i] == SQL_NULL_DATA);
  }
}

void SetStatementAttribute(const OdbcHandle& statement, SQLINTEGER attribute, SQLPOINTER value) {
  if (!Succeeded(::SQLSetStmtAttr(statement.get(), attribute, value, 0))) {
    throw statement.Error();
  }
}

// A fixed-size column's share of one block: values and indicators.
struct BlockColumn {
  std::vector<std::byte> data;
  std::vector<SQLLEN> indicators;
  CellBinding binding;
};

// Field names compare without regard to case, as the database compares them
// (ASCII letters; what the C locale folds).
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldCase(x) == FoldCase(y);
         });
}

// A key of the name that names equal without regard to case share: its bytes
// with the bit that tells a lower-case ASCII letter from an upper-case one set
// (which makes a few other characters alike as well), mixed eight at a time.
// Names that share a key are compared in full.
std::uint64_t NameKey(std::string_view name) {
  constexpr std::uint64_t kCaseBits = 0x2020202020202020ULL;
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;  // odd: every bit counts
  std::uint64_t key = name.size();
  while (!name.empty()) {
    // The word is put together in a register: a short name copied into
    // memory and read back as one word would stall the load.
    const std::size_t count = std::min(name.size(), sizeof(std::uint64_t));
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8U * i);
    }
    key = (key ^ (word | kCaseBits)) * kMultiplier;
    key ^= key >> 29U;
    name.remove_prefix(count);
  }
  return key;
}

}  // namespace

// Runs a query on a statement of its own and reads its result into a snapshot.
class SnapshotReader {
 public:
  SnapshotReader(Snapshot& snapshot, OdbcHandle statement)
      : snapshot_(snapshot), statement_(std::move(statement)) {}

  void Execute(const std::string& query) {
    const SQLRETURN rc = odbc::ExecDirect(statement_.get(), query);
    if (!Succeeded(rc) && rc != SQL_NO_DATA) {
      throw statement_.Error();
    }
  }

  void DescribeColumns() {
    SQLSMALLINT count = 0;
    if (!Succeeded(::SQLNumResultCols(statement_.get(), &count))) {
      throw statement_.Error();
    }
    for (SQLSMALLINT number = 1; number <= count; ++number) {
      odbc::ColumnDescription description;
      if (!Succeeded(odbc::DescribeColumn(statement_.get(), static_cast<SQLUSMALLINT>(number),
                                          description))) {
        throw statement_.Error();
      }
      const ColumnKind kind = KindOf(description.dataType);
      kinds_.push_back(kind);
      snapshot_.nameKeys_.push_back(NameKey(description.name));
      snapshot_.columns_.push_back(
          SnapshotColumn{std::move(description.name), EmptyValues(kind), {}, {}});
    }
  }

  void ReadAll() {
    if (kinds_.empty()) {
      return;  // the statement returned no rows at all
    }
    if (std::find(kinds_.begin(), kinds_.end(), ColumnKind::Text) != kinds_.end()) {
      ReadRowByRow();
    } else {
      ReadInBlocks();
    }
  }

 private:
  // Every column has a fixed size: blocks of rows into bound column arrays.
  void ReadInBlocks() {
    SetStatementAttribute(statement_, SQL_ATTR_ROW_BIND_TYPE, AttributeValue(SQL_BIND_BY_COLUMN));
    SetStatementAttribute(statement_, SQL_ATTR_ROW_ARRAY_SIZE, AttributeValue(kBlockRows));
    SQLULEN blockRows = 0;
    if (!Succeeded(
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
      if (!Succeeded(rc) || std::find(rowStatus_.begin(), statusEnd, SQL_ROW_ERROR) != statusEnd) {
        throw statement_.Error();
      }
      for (std::size_t c = 0; c < block_.size(); ++c) {
        AppendFixedValues(snapshot_.columns_[c], kinds_[c], block_[c].data.data(),
                          block_[c].indicators.data(), rows);
      }
      snapshot_.rows_ += rows;
    }
  }

  void BindBlock(SQLULEN blockRows) {
    block_.resize(kinds_.size());
    for (std::size_t c = 0; c < kinds_.size(); ++c) {
      BlockColumn& column = block_[c];
      column.binding = BindingOf(kinds_[c]);
      column.data.resize(column.binding.size * blockRows);
      column.indicators.resize(blockRows);
      if (!Succeeded(::SQLBindCol(statement_.get(), static_cast<SQLUSMALLINT>(c + 1),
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
      if (!Succeeded(rc)) {
        throw statement_.Error();
      }
      for (std::size_t c = 0; c < kinds_.size(); ++c) {
        ReadCell(c);
      }
      ++snapshot_.rows_;
    }
  }

  void ReadCell(std::size_t c) {
    const auto number = static_cast<SQLUSMALLINT>(c + 1);
    SnapshotColumn& column = snapshot_.columns_[c];
    if (kinds_[c] == ColumnKind::Text) {
      const std::size_t offset = snapshot_.text_.size();
      bool isNull = false;
      if (!Succeeded(textReader_.Append(statement_.get(), number, snapshot_.text_, isNull))) {
        throw statement_.Error();
      }
      std::get<std::vector<TextSlice>>(column.values)
          .push_back(TextSlice{offset, snapshot_.text_.size() - offset});
      column.nulls.push_back(isNull);
      return;
    }
    const CellBinding binding = BindingOf(kinds_[c]);
    std::array<std::byte, kDecimalTextCapacity> cell{};
    SQLLEN indicator = 0;
    if (!Succeeded(::SQLGetData(statement_.get(), number, binding.cType, cell.data(),
                                static_cast<SQLLEN>(cell.size()), &indicator))) {
      throw statement_.Error();
    }
    AppendFixedValues(column, kinds_[c], cell.data(), &indicator, 1);
  }

  Snapshot& snapshot_;
  std::vector<ColumnKind> kinds_;
  odbc::TextDataReader textReader_;
  // What the driver writes into while fetching blocks.
  std::vector<BlockColumn> block_;
  std::vector<SQLUSMALLINT> rowStatus_;
  SQLULEN fetched_ = 0;
  OdbcHandle statement_;  // last: freed before the buffers bound to it go
};

std::unique_ptr<Snapshot> Snapshot::Fetch(const OdbcConnection& connection,
                                          const std::string& query) {
  auto snapshot = std::make_unique<Snapshot>();
  SnapshotReader reader(*snapshot, connection.AllocateStatement());
  reader.Execute(query);
  reader.DescribeColumns();
  reader.ReadAll();
  return snapshot;
}

// Every read looks its field up again. The keys pass over the columns whose
// names cannot match; of the others the exact spelling, which is what the
// callers use, settles a column at once, and the comparison without regard to
// case the rest.
bool Snapshot::IsReadable(std::size_t column, std::size_t row) const {
  const std::vector<bool>& unreadable = columns_[column].unreadable;
  return unreadable.empty() || !unreadable[row];
}

std::size_t Snapshot::FindColumn(std::string_view name) const {
  const std::uint64_t key = NameKey(name);
  for (std::size_t c = 0; c < nameKeys_.size(); ++c) {
    if (nameKeys_[c] != key) {
      continue;
    }
    const std::string_view candidate = columns_[c].name;
    if (candidate == name || NamesEqual(candidate, name)) {
      return c;
    }
  }
  return kNoColumn;
}

template <typename Convert>
auto Snapshot::Converted(std::size_t column, std::size_t row, Convert convert) const {
  const SnapshotColumn& values = columns_[column];
  if (values.nulls[row]) {
    return convert(CFieldValue{FieldNull{}});
  }
  return std::visit(
      [&](const auto& cells) {
        using Cell = typename std::decay_t<decltype(cells)>::value_type;
        if constexpr (std::is_same_v<Cell, TextSlice>) {
          const TextSlice slice = cells[row];
          return convert(CFieldValue{std::string(text_.data() + slice.offset, slice.length)});
        } else {
          return convert(CFieldValue{cells[row]});
        }
      },
      values.values);
}

CFieldValue Snapshot::Value(std::size_t column, std::size_t row) const {
  return Converted(column, row, [](CFieldValue&& value) { return std::move(value); });
}

std::int32_t Snapshot::Int32Value(std::size_t column, std::size_t row) const {
  return Converted(column, row, [](const CFieldValue& value) { return FieldToInt32(value); });
}

double Snapshot::DoubleValue(std::size_t column, std::size_t row) const {
  return Converted(column, row, [](const CFieldValue& value) { return FieldToDouble(value); });
}

}  // namespace schedconv
