#include "Snapshot.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "AsciiCase.h"
#include "FieldConversion.h"

namespace schedconv {
namespace {

ColumnValues EmptyValues(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Int16:
      return ValueBlocks<std::int16_t>{};
    case ColumnKind::Int32:
      return ValueBlocks<std::int32_t>{};
    case ColumnKind::Int64:
      return ValueBlocks<std::int64_t>{};
    case ColumnKind::Float:
      return ValueBlocks<float>{};
    case ColumnKind::Double:
      return ValueBlocks<double>{};
    case ColumnKind::Decimal:
      return ValueBlocks<FieldDecimal>{};
    case ColumnKind::UInt8:
      return ValueBlocks<std::uint8_t>{};
    case ColumnKind::Stored:
      return ValueBlocks<StoredValue>{};
    case ColumnKind::Text:
      break;
  }
  return ValueBlocks<TextSlice>{};
}

// Appends the value when the column holds integers of this width and the
// value fits it.
template <typename Cell>
bool AppendIfFits(ColumnValues& values, std::int64_t value) {
  auto* cells = std::get_if<ValueBlocks<Cell>>(&values);
  if (cells == nullptr || !std::in_range<Cell>(value)) {
    return false;
  }
  cells->push_back(static_cast<Cell>(value));
  return true;
}

// The integer column's values, widened to 64 bits.
void WidenIntegerColumn(ColumnValues& values) {
  ValueBlocks<std::int64_t> wide;
  std::visit(
      [&wide](const auto& cells) {
        using Cell = typename std::decay_t<decltype(cells)>::value_type;
        if constexpr (std::is_integral_v<Cell>) {
          for (std::size_t i = 0; i < cells.size(); ++i) {
            wide.push_back(cells[i]);
          }
        }
      },
      values);
  values = std::move(wide);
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

TextSlice TextStore::Add(std::string_view text) {
  if (text.empty()) {
    return TextSlice{"", 0};
  }
  if (text.size() > free_) {
    // A text longer than a block takes a block of its own size.
    lastBlockBytes_ = std::max(text.size(), kBlockBytes);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(lastBlockBytes_));
    free_ = lastBlockBytes_;
    if (blocks_.size() == 1) {
      firstBlockBytes_ = lastBlockBytes_;
    }
  }
  char* const place = blocks_.back().get() + (lastBlockBytes_ - free_);
  std::memcpy(place, text.data(), text.size());
  free_ -= text.size();
  return TextSlice{place, text.size()};
}

void TextStore::Clear() {
  // Only a block of the common size is kept: one made for a long text goes.
  if (blocks_.empty() || firstBlockBytes_ != kBlockBytes) {
    blocks_.clear();
    lastBlockBytes_ = 0;
    free_ = 0;
    return;
  }
  blocks_.resize(1);
  lastBlockBytes_ = firstBlockBytes_;
  free_ = lastBlockBytes_;
}

std::size_t Snapshot::AddColumn(std::string name, ColumnKind kind) {
  const std::uint64_t key = NameKey(name);
  for (std::size_t c = 0; c < columns_.size() && distinctNames_; ++c) {
    distinctNames_ = nameKeys_[c] != key || !EqualIgnoringAsciiCase(columns_[c].name, name);
  }
  nameKeys_.push_back(key);
  columns_.push_back(SnapshotColumn{std::move(name), EmptyValues(kind), {}, {}, false, false});
  return columns_.size() - 1;
}

void Snapshot::AppendOtherInteger(std::size_t column, std::int64_t value) {
  ColumnValues& values = columns_[column].values;
  if (!AppendIfFits<std::int32_t>(values, value) && !AppendIfFits<std::int64_t>(values, value) &&
      !AppendIfFits<std::int16_t>(values, value) && !AppendIfFits<std::uint8_t>(values, value)) {
    WidenIntegerColumn(values);
    std::get<ValueBlocks<std::int64_t>>(values).push_back(value);
  }
}

void Snapshot::AppendUnreadable(std::size_t column) {
  SnapshotColumn& target = columns_[column];
  target.unreadable.resize(ValueCount(target.values), false);  // the rows before the first
  std::visit([](auto& cells) { cells.emplace_back(); }, target.values);
  target.unreadable.push_back(true);
  target.anyUnreadable = true;
}

void Snapshot::AppendText(std::size_t column, std::string_view text) {
  AppendTextWith(column, [text](std::string& buffer) {
    buffer.append(text);
    return true;
  });
}

void Snapshot::AppendTextSlice(std::size_t column, TextSlice slice, bool isNull) {
  if (isNull) {
    AppendNull(column);
    return;
  }
  std::get<ValueBlocks<TextSlice>>(columns_[column].values).push_back(slice);
}

void Snapshot::AppendNull(std::size_t column) {
  SnapshotColumn& target = columns_[column];
  target.nulls.resize(ValueCount(target.values), false);  // the rows since the last null
  std::visit([](auto& cells) { cells.emplace_back(); }, target.values);
  target.nulls.push_back(true);
  target.anyNull = true;
}

void Snapshot::ClearRows() {
  for (SnapshotColumn& column : columns_) {
    std::visit([](auto& cells) { cells.clear(); }, column.values);
    column.nulls.clear();
    column.unreadable.clear();
    column.anyNull = false;
    column.anyUnreadable = false;
  }
  text_.Clear();
  rows_ = 0;
}

// Every read looks its field up again. The keys pass over the columns whose
// names cannot match; of the others the exact spelling, which is what the
// callers use, settles a column at once, and the comparison without regard to
// case the rest.
//
// The callers read the fields of a row in the order of the columns, by the
// names the query gives them, and then those of the next row: where no two
// columns have names alike without regard to case, the column after the one
// found last (after the last column, the first) is the only one that can
// have the exact spelling asked for, and is looked at first.
std::size_t Snapshot::FindColumn(std::string_view name) const {
  if (nextColumn_ >= columns_.size()) {
    nextColumn_ = 0;
  }
  if (distinctNames_ && nextColumn_ < columns_.size() && columns_[nextColumn_].name == name) {
    return nextColumn_++;
  }
  const std::uint64_t key = NameKey(name);
  for (std::size_t c = 0; c < nameKeys_.size(); ++c) {
    if (nameKeys_[c] != key) {
      continue;
    }
    const std::string_view candidate = columns_[c].name;
    if (candidate == name || EqualIgnoringAsciiCase(candidate, name)) {
      nextColumn_ = c + 1;
      return c;
    }
  }
  return kNoColumn;
}

template <typename Convert>
auto Snapshot::Converted(std::size_t column, std::size_t row, Convert convert) const {
  const SnapshotColumn& values = columns_[column];
  if (values.IsNull(row)) {
    return convert(CFieldValue{FieldNull{}});
  }
  return std::visit(
      [&](const auto& cells) {
        using Cell = typename std::decay_t<decltype(cells)>::value_type;
        if constexpr (std::is_same_v<Cell, TextSlice>) {
          const TextSlice slice = cells[row];
          return convert(CFieldValue{std::string(slice.data, slice.length)});
        } else if constexpr (std::is_same_v<Cell, StoredValue>) {
          return std::visit(
              [&](const auto& stored) {
                if constexpr (std::is_same_v<std::decay_t<decltype(stored)>, TextSlice>) {
                  return convert(CFieldValue{std::string(stored.data, stored.length)});
                } else {
                  return convert(CFieldValue{stored});
                }
              },
              cells[row]);
        } else {
          return convert(CFieldValue{cells[row]});
        }
      },
      values.values);
}

CFieldValue Snapshot::Value(std::size_t column, std::size_t row) const {
  return Converted(column, row, [](CFieldValue&& value) { return std::move(value); });
}

// A text value, of a text column or kept in its own class, read as a number
// where it lies, without a copy: the text rule reads any text this way.
std::optional<std::string_view> Snapshot::TextOf(std::size_t column, std::size_t row) const {
  const SnapshotColumn& values = columns_[column];
  if (values.IsNull(row)) {
    return std::nullopt;
  }
  if (const auto* texts = std::get_if<ValueBlocks<TextSlice>>(&values.values)) {
    const TextSlice slice = (*texts)[row];
    return std::string_view(slice.data, slice.length);
  }
  if (const auto* stored = std::get_if<ValueBlocks<StoredValue>>(&values.values)) {
    if (const auto* slice = std::get_if<TextSlice>(&(*stored)[row])) {
      return std::string_view(slice->data, slice->length);
    }
  }
  return std::nullopt;
}

std::int32_t Snapshot::ConvertedInt32(std::size_t column, std::size_t row) const {
  if (const std::optional<std::string_view> text = TextOf(column, row)) {
    return SaturatedInt32(TextToInt64(*text));
  }
  return Converted(column, row, [](const CFieldValue& value) { return FieldToInt32(value); });
}

double Snapshot::ConvertedDouble(std::size_t column, std::size_t row) const {
  if (const std::optional<std::string_view> text = TextOf(column, row)) {
    return TextToDouble(*text);
  }
  return Converted(column, row, [](const CFieldValue& value) { return FieldToDouble(value); });
}

}  // namespace schedconv
