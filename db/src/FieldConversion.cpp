// The conversions of the typed field reads (FieldConversion.h): a field value
// of any type the recordset delivers as the 32-bit integer or the double the
// read stores, the texts and decimals a driver hands over read as the numbers
// they stand for, and a decimal's text taken apart into magnitude and scale.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "FieldConversion.h"

namespace schedconv {
namespace {

constexpr int kMaxDecimalScale = 28;
constexpr int kExponentLimit = 10000;  // far beyond any decimal; keeps the sum in range

// A 96-bit unsigned magnitude in three 32-bit limbs, lowest first.
struct Magnitude {
  std::array<std::uint32_t, 3> limbs{};

  // magnitude * factor + addend; false (unchanged) when the result needs more than 96 bits.
  bool MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::array<std::uint32_t, 3> result{};
    std::uint64_t carry = addend;
    for (std::size_t i = 0; i < limbs.size(); ++i) {
      const std::uint64_t product = static_cast<std::uint64_t>(limbs[i]) * factor + carry;
      result[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32U;
    }
    if (carry != 0) {
      return false;
    }
    limbs = result;
    return true;
  }

  // magnitude / divisor, truncated.
  void Divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
      const std::uint64_t part = (remainder << 32U) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
  }

  [[nodiscard]] bool FitsInt64() const { return limbs[2] == 0 && (limbs[1] >> 31U) == 0; }
  [[nodiscard]] std::uint64_t Low() const {
    return (static_cast<std::uint64_t>(limbs[1]) << 32U) | limbs[0];
  }

  static Magnitude Of(const FieldDecimal& decimal) {
    Magnitude magnitude;
    magnitude.limbs = {static_cast<std::uint32_t>(decimal.low),
                       static_cast<std::uint32_t>(decimal.low >> 32U), decimal.high};
    return magnitude;
  }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view TakeDigits(std::string_view& text) {
  std::size_t count = 0;
  while (count < text.size() && IsDigit(text[count])) {
    ++count;
  }
  const std::string_view digits = text.substr(0, count);
  text.remove_prefix(count);
  return digits;
}

// The exponent after 'E', limited to a range no decimal can reach.
bool TakeExponent(std::string_view& text, int& exponent) {
  exponent = 0;
  if (text.empty() || (text.front() != 'e' && text.front() != 'E')) {
    return true;
  }
  text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::string_view digits = TakeDigits(text);
  if (digits.empty()) {
    return false;
  }
  for (const char digit : digits) {
    exponent = std::min(exponent * 10 + (digit - '0'), kExponentLimit);
  }
  exponent = negative ? -exponent : exponent;
  return true;
}

bool Accumulate(Magnitude& magnitude, std::string_view digits) {
  for (const char digit : digits) {
    if (!magnitude.MultiplyAdd(10, static_cast<std::uint32_t>(digit - '0'))) {
      return false;
    }
  }
  return true;
}

DecimalText Result(const Magnitude& magnitude, int scale, bool negative) {
  DecimalText result;
  result.status = DecimalTextStatus::Parsed;
  result.value.low = magnitude.Low();
  result.value.high = magnitude.limbs[2];
  result.value.scale = static_cast<std::uint8_t>(scale);
  result.value.negative = negative;
  return result;
}

DecimalText Overflow() {
  DecimalText result;
  result.status = DecimalTextStatus::Overflow;
  return result;
}

// The decimal's integer part, truncated toward zero, saturated.
std::int32_t DecimalToInt32(const FieldDecimal& decimal) {
  Magnitude magnitude = Magnitude::Of(decimal);
  for (int i = 0; i < decimal.scale; ++i) {
    magnitude.Divide(10);
  }
  if (!magnitude.FitsInt64()) {
    return decimal.negative ? std::numeric_limits<std::int32_t>::min()
                            : std::numeric_limits<std::int32_t>::max();
  }
  const auto whole = static_cast<std::int64_t>(magnitude.Low());
  return SaturatedInt32(decimal.negative ? -whole : whole);
}

std::int32_t TextToInt32(const std::string& text) { return SaturatedInt32(TextToInt64(text)); }

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::int64_t DoubleToInt64(double value) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= kTwoTo63) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (value <= -kTwoTo63) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(value);  // truncates toward zero
}

namespace {

// The blanks SQLite skips before a number: space, tab, line feed, vertical
// tab, form feed, carriage return.
bool IsSqlSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal number a text begins with, as SQLite's CAST reads it: blanks,
// a sign, digits, a point and digits, an exponent whose digits follow. No
// hexadecimal form and no words (inf, infinity, nan): such a text begins with
// no number, or with its leading 0.
struct DecimalPrefix {
  bool negative = false;
  std::string_view whole;     // the digits before the point
  std::string_view fraction;  // the digits after it
  std::string_view exponent;  // "e-12", empty without digits after the 'e'
};

DecimalPrefix ScanDecimalPrefix(std::string_view text) {
  DecimalPrefix prefix;
  while (!text.empty() && IsSqlSpace(text.front())) {
    text.remove_prefix(1);
  }
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    prefix.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  prefix.whole = TakeDigits(text);
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    prefix.fraction = TakeDigits(text);
  }
  if (prefix.whole.empty() && prefix.fraction.empty()) {
    return prefix;
  }
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
    rest.remove_prefix(1);
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
      rest.remove_prefix(1);
    }
    if (!TakeDigits(rest).empty()) {
      prefix.exponent = text.substr(0, text.size() - rest.size());
    }
  }
  return prefix;
}

// The power of ten of the prefix's first significant digit, to tell a value
// too large for a double from one too small; exponents far beyond any double
// are held at a bound so nothing overflows.
long MagnitudeExponent(const DecimalPrefix& prefix) {
  constexpr long kBound = 100000;
  long exponent = 0;
  if (prefix.exponent.size() > 1) {
    std::string_view digits = prefix.exponent.substr(1);
    const bool negative = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') {
      digits.remove_prefix(1);
    }
    for (const char digit : digits) {
      exponent = std::min(exponent * 10 + (digit - '0'), kBound);
    }
    exponent = negative ? -exponent : exponent;
  }
  const std::size_t firstWhole = prefix.whole.find_first_not_of('0');
  if (firstWhole != std::string_view::npos) {
    return exponent + static_cast<long>(prefix.whole.size() - firstWhole) - 1;
  }
  const std::size_t firstFraction = prefix.fraction.find_first_not_of('0');
  return exponent - static_cast<long>(firstFraction) - 1;
}

}  // namespace

std::int64_t TextToInt64(std::string_view text) {
  const DecimalPrefix prefix = ScanDecimalPrefix(text);
  std::string_view digits = prefix.whole;
  while (digits.size() > 1 && digits.front() == '0') {
    digits.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63U;  // the magnitude of the minimum
  for (const char digit : digits) {
    const auto value = static_cast<std::uint64_t>(digit - '0');
    if (magnitude > (kLimit - value) / 10) {
      return prefix.negative ? std::numeric_limits<std::int64_t>::min()
                             : std::numeric_limits<std::int64_t>::max();
    }
    magnitude = magnitude * 10 + value;
  }
  if (prefix.negative) {
    return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::max()
                             : static_cast<std::int64_t>(magnitude);
}

double TextToDouble(std::string_view text) {
  const DecimalPrefix prefix = ScanDecimalPrefix(text);
  const bool significant = prefix.whole.find_first_not_of('0') != std::string_view::npos ||
                           prefix.fraction.find_first_not_of('0') != std::string_view::npos;
  if (!significant) {
    return 0.0;  // a zero, without sign
  }
  // The digits, the point and the exponent lie together in the text, after
  // the blanks and the sign: they are read where they are.
  const char* const begin = prefix.whole.empty() ? prefix.fraction.data() - 1 : prefix.whole.data();
  const std::string_view last = !prefix.exponent.empty()   ? prefix.exponent
                                : !prefix.fraction.empty() ? prefix.fraction
                                                           : prefix.whole;
  const char* const end = last.data() + last.size();
  double value = 0.0;
  const std::from_chars_result parsed = std::from_chars(begin, end, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    value = MagnitudeExponent(prefix) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return WithoutSignedZero(prefix.negative ? -value : value);
}

namespace {

// The whole text as a value of type Value, written as from_chars reads it.
template <typename Value>
std::optional<Value> WholeNumber(std::string_view text) {
  Value value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

// A real as the driver writes it out: a decimal number, or SQLite's own
// spelling of an infinite one. Words from_chars would also take (inf, nan,
// infinity) are text, read by the text rule.
std::optional<double> DriverReal(std::string_view text) {
  if (text == "Inf" || text == "-Inf") {
    return text.front() == '-' ? -std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::infinity();
  }
  const std::string_view magnitude = text.starts_with('-') ? text.substr(1) : text;
  if (magnitude.empty() || !(IsDigit(magnitude.front()) || magnitude.front() == '.')) {
    return std::nullopt;
  }
  return WholeNumber<double>(text);
}

}  // namespace

std::int64_t DriverTextToInt64(std::string_view text) {
  if (const std::optional<std::int64_t> whole = WholeNumber<std::int64_t>(text)) {
    return *whole;
  }
  if (const std::optional<double> real = DriverReal(text)) {
    return DoubleToInt64(*real);
  }
  return TextToInt64(text);
}

double DriverTextToDouble(std::string_view text) {
  if (const std::optional<double> real = DriverReal(text)) {
    return *real;
  }
  return TextToDouble(text);
}

double FieldDecimal::ToDouble() const {
  constexpr double kTwoTo64 = 18446744073709551616.0;
  const double magnitude = static_cast<double>(high) * kTwoTo64 + static_cast<double>(low);
  const double value = magnitude / std::pow(10.0, static_cast<double>(scale));
  return negative ? -value : value;
}

DecimalText ParseDecimalText(std::string_view text) {
  text = TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::string_view whole = TakeDigits(text);
  std::string_view fraction;
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    fraction = TakeDigits(text);
  }
  int exponent = 0;
  if ((whole.empty() && fraction.empty()) || !TakeExponent(text, exponent) || !text.empty()) {
    return DecimalText{};
  }

  // The value is digits * 10^(exponent - fraction digits): shift the point.
  std::string digits(whole);
  digits.append(fraction);
  int scale = static_cast<int>(fraction.size()) - exponent;
  if (scale < 0) {
    digits.append(static_cast<std::size_t>(-scale), '0');
    scale = 0;
  }
  const std::size_t first = digits.find_first_not_of('0');
  digits.erase(0, first == std::string::npos ? digits.size() : first);
  // Fraction digits that the scale or the magnitude cannot hold are dropped.
  const int excess = std::max(scale - kMaxDecimalScale, 0);
  digits.resize(digits.size() - std::min(digits.size(), static_cast<std::size_t>(excess)));
  scale -= excess;
  Magnitude magnitude;
  while (!Accumulate(magnitude, digits)) {
    if (scale == 0) {
      return Overflow();
    }
    digits.pop_back();
    --scale;
    magnitude = Magnitude{};
  }
  return Result(magnitude, scale, negative);
}

std::int32_t FieldToInt32(const CFieldValue& value) {
  return std::visit(
      Overloaded{[](std::monostate) -> std::int32_t { return 0; },
                 [](FieldNull) -> std::int32_t { return 0; },
                 [](std::int16_t v) -> std::int32_t { return v; },
                 [](std::int32_t v) -> std::int32_t { return v; },
                 [](std::uint8_t v) -> std::int32_t { return v; },
                 [](std::int64_t v) -> std::int32_t { return SaturatedInt32(v); },
                 [](float v) -> std::int32_t { return SaturatedInt32(static_cast<double>(v)); },
                 [](double v) -> std::int32_t { return SaturatedInt32(v); },
                 [](const FieldDecimal& v) -> std::int32_t { return DecimalToInt32(v); },
                 [](const std::string& v) -> std::int32_t { return TextToInt32(v); }},
      value);
}

double FieldToDouble(const CFieldValue& value) {
  return std::visit(
      Overloaded{[](std::monostate) { return 0.0; }, [](FieldNull) { return 0.0; },
                 [](std::int16_t v) { return static_cast<double>(v); },
                 [](std::int32_t v) { return static_cast<double>(v); },
                 [](std::uint8_t v) { return static_cast<double>(v); },
                 [](std::int64_t v) { return static_cast<double>(v); },
                 [](float v) { return static_cast<double>(v); }, [](double v) { return v; },
                 [](const FieldDecimal& v) { return v.ToDouble(); },
                 [](const std::string& v) { return TextToDouble(v); }},
      value);
}

}  // namespace schedconv
