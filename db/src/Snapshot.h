// The whole result of a query, read when the query runs and kept column by
// column: one type per column, the values in one array each, a bit per value
// for nulls, every text value in one shared character buffer.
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

class OdbcConnection;

// Where a text value lies in the snapshot's character buffer.
struct TextSlice {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The values of one column; the alternative is the column's type.
using ColumnValues =
    std::variant<std::vector<std::int16_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                 std::vector<float>, std::vector<double>, std::vector<FieldDecimal>,
                 std::vector<std::uint8_t>, std::vector<TextSlice>>;

struct SnapshotColumn {
  std::string name;
  ColumnValues values;
  std::vector<bool> nulls;  // one bit per row
  // One bit per row once a value could not be carried (a decimal beyond 96
  // bits); empty while every value could.
  std::vector<bool> unreadable;
};

class Snapshot {
 public:
  // Runs the query on the connection and reads every row of its result;
  // raises CScheduleError with what the driver said when that fails.
  static std::unique_ptr<Snapshot> Fetch(const OdbcConnection& connection,
                                         const std::string& query);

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

 private:
  friend class SnapshotReader;

  // `convert` applied to the value, which is built in place for it.
  template <typename Convert>
  auto Converted(std::size_t column, std::size_t row, Convert convert) const;

  std::vector<SnapshotColumn> columns_;
  // A key of each column's name that ignores case, in column order: a lookup
  // compares names only where the keys agree.
  std::vector<std::uint64_t> nameKeys_;
  std::string text_;  // every text value, one after the other
  std::size_t rows_ = 0;
};

}  // namespace schedconv
