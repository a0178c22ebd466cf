// A field value as a recordset delivers it: a type and a value, the types
// being those the conversion rules of the field reads distinguish.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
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

// A number as a 32-bit integer, as the integer read stores it and the
// summary file writes its costs: beyond the range its nearest bound; a
// floating value truncated toward zero, NaN as 0.
template <typename Number>
std::int32_t SaturatedInt32(Number value) {
  static_assert(std::is_arithmetic_v<Number>, "a number");
  using Limits = std::numeric_limits<std::int32_t>;
  if constexpr (std::is_floating_point_v<Number>) {
    if (std::isnan(value)) {
      return 0;
    }
    if (value >= static_cast<Number>(Limits::max())) {
      return Limits::max();
    }
    if (value <= static_cast<Number>(Limits::min())) {
      return Limits::min();
    }
    return static_cast<std::int32_t>(value);  // truncates toward zero
  } else {
    if (std::cmp_greater(value, Limits::max())) {
      return Limits::max();
    }
    if (std::cmp_less(value, Limits::min())) {
      return Limits::min();
    }
    return static_cast<std::int32_t>(value);
  }
}

}  // namespace schedconv
