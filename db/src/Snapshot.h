// The whole result of a query, read when the query runs and kept column by
// column: one type per column, the values in one array each, a bit per value
// for nulls, every text value in one shared character buffer. The engine that
// runs the query fills it; the recordset reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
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

  void push_back(const Value& value) {
    if (size_ % kBlockValues == 0) {
      blocks_.push_back(std::make_unique_for_overwrite<Value[]>(kBlockValues));
    }
    blocks_.back()[size_ % kBlockValues] = value;
    ++size_;
  }
  void emplace_back() { push_back(Value{}); }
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
  std::vector<std::unique_ptr<Value[]>> blocks_;
  std::size_t size_ = 0;
};

// The values of one column; the alternative is the column's type.
using ColumnValues =
    std::variant<ValueBlocks<std::int16_t>, ValueBlocks<std::int32_t>, ValueBlocks<std::int64_t>,
                 ValueBlocks<float>, ValueBlocks<double>, ValueBlocks<FieldDecimal>,
                 ValueBlocks<std::uint8_t>, ValueBlocks<TextSlice>>;

// The column types; each is the index of its alternative in ColumnValues.
enum class ColumnKind : std::size_t { Int16, Int32, Int64, Float, Double, Decimal, UInt8, Text };

[[nodiscard]] constexpr bool IsIntegerKind(ColumnKind kind) {
  return kind == ColumnKind::Int16 || kind == ColumnKind::Int32 || kind == ColumnKind::Int64 ||
         kind == ColumnKind::UInt8;
}

struct SnapshotColumn {
  std::string name;
  ColumnValues values;
  std::vector<bool> nulls;  // one bit per row
  // One bit per row up to the last value that could not be carried (a
  // decimal beyond 96 bits); empty while every value could.
  std::vector<bool> unreadable;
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
  [[nodiscard]] bool IsReadable(std::size_t column, std::size_t row) const;
  // The value of a column (from FindColumn) in a row below RowCount().
  [[nodiscard]] CFieldValue Value(std::size_t column, std::size_t row) const;
  // The same value as the integer and the double read store it. These, like
  // Value, raise std::bad_alloc only for a text value that cannot be copied.
  [[nodiscard]] std::int32_t Int32Value(std::size_t column, std::size_t row) const;
  [[nodiscard]] double DoubleValue(std::size_t column, std::size_t row) const;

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
  void AppendInteger(std::size_t column, std::int64_t value);
  void AppendFloat(std::size_t column, float value);                  // Float columns
  void AppendDouble(std::size_t column, double value);                // Double columns
  void AppendDecimal(std::size_t column, const FieldDecimal& value);  // Decimal columns
  void AppendText(std::size_t column, std::string_view text);         // Text columns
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
  // Gives a column that holds nothing but nulls so far another type.
  void Retype(std::size_t column, ColumnKind kind);
  void AddRows(std::size_t count) { rows_ += count; }

 private:
  // `convert` applied to the value, which is built in place for it.
  template <typename Convert>
  auto Converted(std::size_t column, std::size_t row, Convert convert) const;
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
