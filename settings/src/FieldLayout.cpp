#include "settings/FieldLayout.h"

#include <array>
#include <cstdio>

namespace schedconv::layout {

bool AppendField(std::string& record, const Field& field, std::int64_t integer, double real) {
  if (field.kind == FieldKind::Text) {
    record.append(field.text);
    return true;
  }
  // The longest text: a sign, 309 integer digits of a double, the point and
  // the decimal; any 64-bit integer is shorter. Wider fields are padded below.
  std::array<char, 320> text{};
  int length = 0;
  switch (field.kind) {
    case FieldKind::Integer:
    case FieldKind::ZeroFilled:
      length = std::snprintf(text.data(), text.size(), "%lld", static_cast<long long>(integer));
      break;
    case FieldKind::Decimal:
      length = std::snprintf(text.data(), text.size(), "%.1f", real);
      break;
    case FieldKind::Text:
      break;
  }
  if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
    return false;
  }
  const std::string_view value(text.data(), static_cast<std::size_t>(length));
  const std::size_t padding = field.width > value.size() ? field.width - value.size() : 0;
  if (field.kind != FieldKind::ZeroFilled) {
    record.append(padding, ' ').append(value);
    return true;
  }
  // Zero-filled: the sign first, then the zeros, then the digits.
  const bool negative = !value.empty() && value.front() == '-';
  if (negative) {
    record.push_back('-');
  }
  record.append(padding, '0').append(value.substr(negative ? 1 : 0));
  return true;
}

}  // namespace schedconv::layout
