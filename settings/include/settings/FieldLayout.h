// Fixed-width text records described as data: each field has a name, a
// nominal width and the way its value is written. The writers compose their
// records from these tables and the reader of the hand-off files decodes
// with the same tables.
//
// Widths are minimums, as in formatted printing: a value with more
// characters widens its field and moves every later field to the right;
// nothing is ever cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace schedconv::layout {

enum class FieldKind {
  Integer,     // decimal, right-aligned, blank-filled ("%<width>ld")
  ZeroFilled,  // decimal, the sign first, then zeros ("%0<width>ld")
  Text,        // the fixed text of the field, the same in every record
  Decimal,     // one decimal, right-aligned, blank-filled ("%<width>.1lf")
};

struct Field {
  std::string_view name;  // empty for fixed texts
  std::size_t width = 0;
  FieldKind kind = FieldKind::Integer;
  std::string_view text;  // the fixed text (FieldKind::Text only)
};

// The length of a record whose every value fits its field.
constexpr std::size_t NominalLength(std::span<const Field> fields) {
  std::size_t length = 0;
  for (const Field& field : fields) {
    length += field.width;
  }
  return length;
}

// The position of a field by name; `fields.size()` when there is none.
constexpr std::size_t FieldIndex(std::span<const Field> fields, std::string_view name) {
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (fields[index].name == name) {
      return index;
    }
  }
  return fields.size();
}

// Appends one field as its kind writes it: `integer` for the integer kinds,
// `real` for Decimal, neither for Text. False when the formatter failed.
bool AppendField(std::string& record, const Field& field, std::int64_t integer, double real = 0.0);

}  // namespace schedconv::layout
