// The conversions of the typed field reads, and the decimal values that the
// driver hands over as text.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/FieldValue.h"

namespace schedconv {

// A value as the integer read stores it: integers as they are (64-bit ones
// saturated to the 32-bit range), floating and decimal values truncated toward
// zero and saturated, NaN as 0, text by the text rule below, null and empty
// as 0.
std::int32_t FieldToInt32(const CFieldValue& value);

// A value as the double read stores it: numbers by value, text by the text
// rule below, null and empty as 0.0.
double FieldToDouble(const CFieldValue& value);

// The value, a zero without its sign. SQLite writes a negative zero as "0.0"
// in every text it makes of it (the driver's text, printf(), CAST AS TEXT)
// and keeps a real zero in a column of real type as the integer 0, so no way
// to the database carries the sign of a zero: it is dropped wherever one
// would arrive, so that both ways give the same value.
constexpr double WithoutSignedZero(double value) { return value == 0.0 ? 0.0 : value; }

// The rules above for one stored value, at the 64 bits an integer column
// holds: a floating value truncated toward zero and saturated, NaN as 0.
std::int64_t DoubleToInt64(double value);
// The text rule, one for both engines: a text is read as SQLite's CAST reads
// it, by the decimal number it begins with (blanks, a sign, digits, a
// fraction and an exponent); no hexadecimal, no inf, infinity or nan words;
// a text that begins with no number is 0. As an integer: the digits before
// any point, saturated to 64 bits. As a double: the whole decimal prefix,
// correctly rounded, past the range of a double infinite or zero; a zero
// without sign (SQLite's CAST gives -0.0 for '-', '- 12', '-0' and '-Inf',
// which no text SQLite writes of it can carry: see WithoutSignedZero).
std::int64_t TextToInt64(std::string_view text);
double TextToDouble(std::string_view text);

// A value a driver hands over as text for an integer or a floating column,
// read as the value it stands for: an integer written out by value, a real
// written out (a decimal number, or SQLite's "Inf" and "-Inf") by the
// floating rule, any other text by the text rule.
std::int64_t DriverTextToInt64(std::string_view text);
double DriverTextToDouble(std::string_view text);

enum class DecimalTextStatus { Parsed, NotANumber, Overflow };

struct DecimalText {
  FieldDecimal value;
  DecimalTextStatus status = DecimalTextStatus::NotANumber;
};

// A decimal number as text ("-12.50", "1.5E+3") as magnitude, scale and sign.
// The scale stays within 0..28; fraction digits beyond what the 96-bit
// magnitude or that scale can hold are dropped; an integer part beyond 96 bits
// is an overflow.
DecimalText ParseDecimalText(std::string_view text);

}  // namespace schedconv
