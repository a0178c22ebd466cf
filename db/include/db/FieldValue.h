// A field value as a recordset delivers it: a type and a value, the types
// being those the conversion rules of the field reads distinguish.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

namespace schedconv {

struct FieldNull {
  bool operator==(const FieldNull&) const = default;
};

// A scaled decimal: magnitude / 10^scale, negative when `negative`.
struct FieldDecimal {
  std::uint64_t low = 0;   // low 64 bits of the 96-bit magnitude
  std::uint32_t high = 0;  // high 32 bits
  std::uint8_t scale = 0;
  bool negative = false;
  [[nodiscard]] double ToDouble() const;
  bool operator==(const FieldDecimal&) const = default;
};

// monostate is the empty value (no value read yet).
using CFieldValue = std::variant<std::monostate, FieldNull, std::int16_t, std::int32_t, float,
                                 double, FieldDecimal, std::uint8_t, std::int64_t, std::string>;

// A floating value as a 32-bit integer, as the integer read stores it and the
// summary file writes its costs: truncated toward zero, beyond the range its
// nearest bound, NaN as 0.
inline std::int32_t SaturatedInt32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

}  // namespace schedconv
