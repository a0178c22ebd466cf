// Rows of a query kept column by column: one type per column, the values in
// one array each, a bit per row for nulls up to the last null, every text
// value in one shared character buffer. The engine that runs the query fills
// it, with the whole result or with the next rows of a result read forward;
// the recordset reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "db/FieldValue.h"

namespace schedconv {

// Where a text value lies in the snapshot's text store.
struct TextSlice {
  const char* data = nullptr;
  std::size_t length = 0;
};

// Every text value of a snapshot, kept in blocks that never move, so that a
// slice stays where it was put and no text is copied again as more come.
class TextStore {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

  // Keeps a copy of the text; where it lies.
  TextSlice Add(std::string_view text);
  // Holds no text again; the first block is kept for the texts to come.
  void Clear();

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t firstBlockBytes_ = 0;
  std::size_t lastBlockBytes_ = 0;
  std::size_t free_ = 0;  // bytes left at the end of the last block
};

// Values kept in blocks of a fixed size: growing never moves or copies the
// values already kept, so a large result takes hardly more memory than its
// values do, at no moment more.
template <typename Value>
class ValueBlocks {
 public:
  using value_type = Value;
  static constexpr std::size_t kBlockValues = 16384;

  ValueBlocks() = default;
  ValueBlocks(ValueBlocks&& other) noexcept { *this = std::move(other); }
  ValueBlocks& operator=(ValueBlocks&& other) noexcept {
    if (this == &other) {
      return *this;
    }
    blocks_ = std::move(other.blocks_);
    next_ = std::exchange(other.next_, nullptr);
    free_ = std::exchange(other.free_, 0);
    size_ = std::exchange(other.size_, 0);
    other.blocks_.clear();
    return *this;
  }
  ValueBlocks(const ValueBlocks&) = delete;
  ValueBlocks& operator=(const ValueBlocks&) = delete;
  ~ValueBlocks() = default;

  void push_back(const Value& value) {
    if (free_ == 0) {
      AddBlock();
    }
    *next_++ = value;
    --free_;
    ++size_;
  }
  void emplace_back() { push_back(Value{}); }
  // Holds no value again; the first block is kept for the values to come.
  void clear() {
    if (blocks_.size() > 1) {
      blocks_.resize(1);
    }
    next_ = blocks_.empty() ? nullptr : blocks_.front().get();
    free_ = blocks_.empty() ? 0 : kBlockValues;
    size_ = 0;
  }
  // Grows to `count` values, the new ones empty.
  void resize(std::size_t count) {
    while (size_ < count) {
      emplace_back();
    }
  }
  [[nodiscard]] const Value& operator[](std::size_t index) const {
    return blocks_[index / kBlockValues][index % kBlockValues];
  }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  void AddBlock() {
    blocks_.push_back(std::make_unique_for_overwrite<Value[]>(kBlockValues));
    next_ = blocks_.back().get();
    free_ = kBlockValues;
  }

  std::vector<std::unique_ptr<Value[]>> blocks_;
  Value* next_ = nullptr;  // where the next value goes, in the last block
  std::size_t free_ = 0;   // values the last block has room for
  std::size_t size_ = 0;
};

// A value of a column that declares no type, kept as what it is: SQLite keeps
// each value of such a column in its own storage class, an integer, a real or
// a text (a blob's bytes as text), and each is read by its own.
using StoredValue = std::variant<std::int64_t, double, TextSlice>;

// The values of one column; the alternative is the column's type.
using ColumnValues =
    std::variant<ValueBlocks<std::int16_t>, ValueBlocks<std::int32_t>, ValueBlocks<std::int64_t>,
                 ValueBlocks<float>, ValueBlocks<double>, ValueBlocks<FieldDecimal>,
                 ValueBlocks<std::uint8_t>, ValueBlocks<TextSlice>, ValueBlocks<StoredValue>>;

// The column types; each is the index of its alternative in ColumnValues.
// Stored: a column without a declared type, each value of its own class.
enum class ColumnKind : std::size_t {
  Int16,
  Int32,
  Int64,
  Float,
  Double,
  Decimal,
  UInt8,
  Text,
  Stored
};

[[nodiscard]] constexpr bool IsIntegerKind(ColumnKind kind) {
  return kind == ColumnKind::Int16 || kind == ColumnKind::Int32 || kind == ColumnKind::Int64 ||
         kind == ColumnKind::UInt8;
}

// The number of values a column holds.
[[nodiscard]] inline std::size_t ValueCount(const ColumnValues& values) {
  return std::visit([](const auto& cells) { return cells.size(); }, values);
}

struct SnapshotColumn {
  std::string name;
  ColumnValues values;
  // One bit per row up to the last null; empty while no value is null, which
  // is the common case and then costs nothing per value.
  std::vector<bool> nulls;
  // One bit per row up to the last value that could not be carried (a
  // decimal beyond 96 bits); empty while every value could.
  std::vector<bool> unreadable;
  // Whether the column holds any null, any value that could not be carried:
  // the reads of a column without either look at no bit.
  bool anyNull = false;
  bool anyUnreadable = false;

  [[nodiscard]] bool IsNull(std::size_t row) const {
    return anyNull && row < nulls.size() && nulls[row];
  }
  [[nodiscard]] bool IsReadable(std::size_t row) const {
    return !anyUnreadable || row >= unreadable.size() || !unreadable[row];
  }
};

class Snapshot {
 public:
  // --- Reading ---------------------------------------------------------------

  [[nodiscard]] std::size_t RowCount() const { return rows_; }
  // FindColumn's answer when no column has the name.
  static constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

  // The first column of that name, compared without regard to case; kNoColumn
  // when there is none. (A plain index: called for every field read, it is
  // cheaper to return than an optional one.)
  [[nodiscard]] std::size_t FindColumn(std::string_view name) const;
  // False for a value the field reads cannot carry (from FindColumn, a row
  // below RowCount()).
  [[nodiscard]] bool IsReadable(std::size_t column, std::size_t row) const {
    return columns_[column].IsReadable(row);
  }
  // The value of a column (from FindColumn) in a row below RowCount().
  [[nodiscard]] CFieldValue Value(std::size_t column, std::size_t row) const;
  // The same value as the integer and the double read store it. These, like
  // Value, raise std::bad_alloc only for a text value that cannot be copied.
  // A value of the column's own type, the common case, is read straight;
  // every other one through the conversion of its value.
  [[nodiscard]] std::int32_t Int32Value(std::size_t column, std::size_t row) const {
    const SnapshotColumn& values = columns_[column];
    const auto* integers = std::get_if<ValueBlocks<std::int32_t>>(&values.values);
    if (integers != nullptr && !values.IsNull(row)) {
      return (*integers)[row];
    }
    return ConvertedInt32(column, row);
  }
  [[nodiscard]] double DoubleValue(std::size_t column, std::size_t row) const {
    const SnapshotColumn& values = columns_[column];
    const auto* doubles = std::get_if<ValueBlocks<double>>(&values.values);
    if (doubles != nullptr && !values.IsNull(row)) {
      return (*doubles)[row];
    }
    return ConvertedDouble(column, row);
  }

  // --- Filling, by the engine that runs the query ------------------------------
  // Every column is added first; then each row gets one value per column, in
  // any order of the columns, and is counted with AddRows once it is whole.

  // Adds a column of that type; its index.
  std::size_t AddColumn(std::string name, ColumnKind kind);
  [[nodiscard]] std::size_t ColumnCount() const { return columns_.size(); }
  [[nodiscard]] ColumnKind KindOf(std::size_t column) const {
    return static_cast<ColumnKind>(columns_[column].values.index());
  }

  // An integer column keeps the width its type declares while every value
  // fits it and widens to 64 bits at the first that does not: a database
  // without fixed column types can hold larger values than a column declares,
  // and they are kept by value. Only for integer columns.
  void AppendInteger(std::size_t column, std::int64_t value) {
    auto* integers = std::get_if<ValueBlocks<std::int32_t>>(&columns_[column].values);
    if (integers != nullptr && std::in_range<std::int32_t>(value)) {
      integers->push_back(static_cast<std::int32_t>(value));  // the common case
      return;
    }
    AppendOtherInteger(column, value);
  }
  void AppendFloat(std::size_t column, float value) {  // Float columns
    std::get<ValueBlocks<float>>(columns_[column].values).push_back(value);
  }
  void AppendDouble(std::size_t column, double value) {  // Double columns
    std::get<ValueBlocks<double>>(columns_[column].values).push_back(value);
  }
  void AppendDecimal(std::size_t column, const FieldDecimal& value) {  // Decimal columns
    std::get<ValueBlocks<FieldDecimal>>(columns_[column].values).push_back(value);
  }
  void AppendText(std::size_t column, std::string_view text);  // Text columns
  // The text that `write` appends to the buffer it is given (for engines
  // that convert text as they copy it); `write` returns false, having
  // appended nothing, when the value is null.
  template <typename Write>
  void AppendTextWith(std::size_t column, Write write) {
    scratch_.clear();
    const bool present = write(scratch_);
    AppendTextSlice(column, text_.Add(scratch_), !present);
  }
  // A null of any column.
  void AppendNull(std::size_t column);
  // A value of any column that the field reads cannot carry: reading it fails
  // like the read of any value that cannot be copied, and the rest of the row
  // and of the result read as usual.
  void AppendUnreadable(std::size_t column);
  // A value of a Stored column, in its own storage class.
  void AppendStoredInteger(std::size_t column, std::int64_t value) {
    std::get<ValueBlocks<StoredValue>>(columns_[column].values).push_back(StoredValue{value});
  }
  void AppendStoredReal(std::size_t column, double value) {
    std::get<ValueBlocks<StoredValue>>(columns_[column].values).push_back(StoredValue{value});
  }
  void AppendStoredText(std::size_t column, std::string_view text) {
    std::get<ValueBlocks<StoredValue>>(columns_[column].values)
        .push_back(StoredValue{text_.Add(text)});
  }
  void AddRows(std::size_t count) { rows_ += count; }
  // Drops every row, keeping the columns, for the next rows of a result read
  // forward: the memory of the rows before is used again.
  void ClearRows();

 private:
  // `convert` applied to the value, which is built in place for it.
  template <typename Convert>
  auto Converted(std::size_t column, std::size_t row, Convert convert) const;
  [[nodiscard]] std::optional<std::string_view> TextOf(std::size_t column, std::size_t row) const;
  [[nodiscard]] std::int32_t ConvertedInt32(std::size_t column, std::size_t row) const;
  [[nodiscard]] double ConvertedDouble(std::size_t column, std::size_t row) const;
  // An integer of any width, or one that does not fit the column's width.
  void AppendOtherInteger(std::size_t column, std::int64_t value);
  void AppendTextSlice(std::size_t column, TextSlice slice, bool isNull);

  std::vector<SnapshotColumn> columns_;
  // A key of each column's name that ignores case, in column order: a lookup
  // compares names only where the keys agree.
  std::vector<std::uint64_t> nameKeys_;
  TextStore text_;       // every text value
  std::string scratch_;  // where a text value is put together before it is kept
  std::size_t rows_ = 0;
  // True while no two column names are alike without regard to case.
  bool distinctNames_ = true;
  // The column after the one the last lookup found: where the next is sought
  // first.
  mutable std::size_t nextColumn_ = 0;
};

}  // namespace schedconv
