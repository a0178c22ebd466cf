#include "FieldDecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace schedconv::inspect {
namespace {

using layout::Field;
using layout::FieldKind;

// The longest text of a 64-bit integer ("-9223372036854775808"), and of a
// double with one decimal (a sign, 309 digits, the point and the decimal).
constexpr std::size_t kLongestInteger = 20;
constexpr std::size_t kLongestDecimal = 312;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view WithoutLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// An optional minus and at least one digit; with `plain`, no leading zero
// unless the zero is the whole number, as a formatter writes numbers.
bool SignedDigits(std::string_view text, bool plain) {
  if (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) {
    return false;
  }
  return !plain || text.size() == 1 || text.front() != '0';
}

bool IsDecimalText(std::string_view text) {
  for (const std::string_view special : {"nan", "-nan", "inf", "-inf"}) {
    if (text == special) {
      return true;
    }
  }
  const std::size_t point = text.find('.');
  return point != std::string_view::npos && point + 2 == text.size() && IsDigit(text[point + 1]) &&
         SignedDigits(text.substr(0, point), true);
}

// Blank-filled kinds: exactly the width with the blanks before the value, or
// wider with no blank at all.
std::string_view BlankFilledValue(const Field& field, std::string_view text) {
  return text.size() == field.width ? WithoutLeadingBlanks(text)
                                    : (text.front() == ' ' ? std::string_view{} : text);
}

std::size_t LongestRendering(const Field& field) {
  switch (field.kind) {
    case FieldKind::Text:
      return field.text.size();
    case FieldKind::Decimal:
      return std::max(field.width, kLongestDecimal);
    case FieldKind::Integer:
    case FieldKind::ZeroFilled:
      break;
  }
  return std::max(field.width, kLongestInteger);
}

// Whether `text` (not empty) can be the beginning of a rendering of the field.
bool StartsRendering(const Field& field, std::string_view text) {
  if (field.kind == FieldKind::Text) {
    return field.text.starts_with(text);
  }
  if (text.size() > LongestRendering(field)) {
    return false;
  }
  const std::string_view value = WithoutLeadingBlanks(text);
  const std::size_t blanks = text.size() - value.size();
  if (field.kind == FieldKind::ZeroFilled ? blanks > 0 : blanks >= field.width) {
    return false;
  }
  std::string_view digits = value;
  if (!digits.empty() && digits.front() == '-') {
    digits.remove_prefix(1);
  }
  if (field.kind == FieldKind::Decimal) {
    const std::size_t point = digits.find('.');
    if (point != std::string_view::npos) {
      const std::string_view decimals = digits.substr(point + 1);
      if (decimals.size() > 1 || !std::all_of(decimals.begin(), decimals.end(), IsDigit)) {
        return false;
      }
      digits = digits.substr(0, point);
    }
  }
  return std::all_of(digits.begin(), digits.end(), IsDigit);
}

// A flag for each field count and position: fields.size() + 1 rows of
// text.size() + 1 positions.
class Table {
 public:
  Table(std::size_t rows, std::size_t positions)
      : positions_(positions), cells_(rows * positions, '\0') {}
  char& operator()(std::size_t row, std::size_t position) {
    return cells_[row * positions_ + position];
  }
  [[nodiscard]] char operator()(std::size_t row, std::size_t position) const {
    return cells_[row * positions_ + position];
  }

 private:
  std::size_t positions_;
  std::string cells_;  // never without storage, unlike an empty vector
};

// reach(k, p): the first k fields can take exactly the first p characters.
Table ForwardReach(std::span<const Field> fields, std::string_view text) {
  Table reach(fields.size() + 1, text.size() + 1);
  reach(0, 0) = 1;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    for (std::size_t p = 0; p <= text.size(); ++p) {
      if (reach(k, p) == 0) {
        continue;
      }
      const std::size_t longest = std::min(LongestRendering(fields[k]), text.size() - p);
      for (std::size_t length = fields[k].width; length <= longest; ++length) {
        if (RendersField(fields[k], text.substr(p, length))) {
          reach(k + 1, p + length) = 1;
        }
      }
    }
  }
  return reach;
}

// rest(k, p): fields k and after can take the characters from p to the end,
// completely or, when `torn`, as the beginning of their renderings. Only
// positions the first k fields reach are looked at.
Table BackwardReach(std::span<const Field> fields, std::string_view text, bool torn,
                    const Table& reach) {
  const std::size_t end = text.size();
  Table rest(fields.size() + 1, end + 1);
  rest(fields.size(), end) = 1;
  for (std::size_t k = fields.size(); k-- > 0;) {
    for (std::size_t p = 0; p <= end; ++p) {
      if (reach(k, p) == 0) {
        continue;
      }
      if (torn && (p == end || StartsRendering(fields[k], text.substr(p)))) {
        rest(k, p) = 1;
        continue;
      }
      const std::size_t longest = std::min(LongestRendering(fields[k]), end - p);
      for (std::size_t length = fields[k].width; length <= longest && rest(k, p) == 0; ++length) {
        rest(k, p) = static_cast<char>(rest(k + 1, p + length) != 0 &&
                                       RendersField(fields[k], text.substr(p, length)));
      }
    }
  }
  return rest;
}

// The longest beginning of `text` that can begin a record.
std::size_t ReadableLength(std::span<const Field> fields, std::string_view text,
                           const Table& reach) {
  std::size_t readable = 0;
  for (std::size_t k = 0; k <= fields.size(); ++k) {
    for (std::size_t p = 0; p <= text.size(); ++p) {
      if (reach(k, p) == 0) {
        continue;
      }
      readable = std::max(readable, p);
      if (k == fields.size()) {
        continue;
      }
      for (std::size_t q = p + 1;
           q <= text.size() && StartsRendering(fields[k], text.substr(p, q - p)); ++q) {
        readable = std::max(readable, q);
      }
    }
  }
  return readable;
}

// Where every way of splitting the text puts field k whole at the same place,
// that place's text.
std::optional<std::string_view> CertainField(std::span<const Field> fields, std::string_view text,
                                             std::size_t k, const Table& reach, const Table& rest) {
  std::optional<std::string_view> found;
  for (std::size_t p = 0; p <= text.size(); ++p) {
    if (reach(k, p) == 0) {
      continue;
    }
    const std::size_t longest = std::min(LongestRendering(fields[k]), text.size() - p);
    for (std::size_t length = fields[k].width; length <= longest; ++length) {
      const std::string_view candidate = text.substr(p, length);
      if (rest(k + 1, p + length) == 0 || !RendersField(fields[k], candidate)) {
        continue;
      }
      if (found) {
        return std::nullopt;  // two places: ambiguous
      }
      found = candidate;
    }
  }
  return found;
}

// Every way fields k and after take the text from p to its end, appended to
// `readings` after the texts of the fields before k in `reading`, until
// `limit` ways are found.
void CollectReadings(std::span<const Field> fields, std::string_view text, const Table& rest,
                     std::size_t k, std::size_t p, std::vector<std::string_view>& reading,
                     std::vector<std::vector<std::string_view>>& readings, std::size_t limit) {
  if (k == fields.size()) {
    if (p == text.size()) {
      readings.push_back(reading);
    }
    return;
  }
  const std::size_t longest = std::min(LongestRendering(fields[k]), text.size() - p);
  for (std::size_t length = fields[k].width; length <= longest && readings.size() < limit;
       ++length) {
    const std::string_view candidate = text.substr(p, length);
    if (rest(k + 1, p + length) == 0 || !RendersField(fields[k], candidate)) {
      continue;
    }
    reading.push_back(candidate);
    CollectReadings(fields, text, rest, k + 1, p + length, reading, readings, limit);
    reading.pop_back();
  }
}

// Whether some way of reading a torn text leaves field k unfinished: the
// text ends before it or inside it.
bool EndsBeforeOrInside(std::span<const Field> fields, std::string_view text, std::size_t k,
                        const Table& reach) {
  for (std::size_t j = 0; j <= k; ++j) {
    for (std::size_t p = 0; p <= text.size(); ++p) {
      if (reach(j, p) != 0 && (p == text.size() || StartsRendering(fields[j], text.substr(p)))) {
        return true;
      }
    }
  }
  return false;
}

// A record of the nominal length can only be split at the nominal places.
bool DecodeNominal(std::span<const Field> fields, std::string_view text, DecodedRecord& record) {
  if (text.size() != layout::NominalLength(fields)) {
    return false;
  }
  std::size_t position = 0;
  for (const Field& field : fields) {
    if (!RendersField(field, text.substr(position, field.width))) {
      return false;
    }
    position += field.width;
  }
  position = 0;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    record.fields[k] = text.substr(position, fields[k].width);
    position += fields[k].width;
  }
  record.readableLength = text.size();
  return true;
}

}  // namespace

bool RendersField(const Field& field, std::string_view text) {
  if (field.kind == FieldKind::Text) {
    return text == field.text;
  }
  if (text.size() < field.width || text.empty()) {
    return false;
  }
  switch (field.kind) {
    case FieldKind::Integer:
      return SignedDigits(BlankFilledValue(field, text), true);
    case FieldKind::ZeroFilled:
      return SignedDigits(text, text.size() > field.width);
    case FieldKind::Decimal:
      return IsDecimalText(BlankFilledValue(field, text));
    case FieldKind::Text:
      break;
  }
  return false;
}

bool DecodedRecord::AllDecoded() const {
  return std::all_of(fields.begin(), fields.end(),
                     [](const auto& field) { return field.has_value(); });
}

DecodedRecord DecodeRecord(std::span<const Field> fields, std::string_view text) {
  DecodedRecord record;
  record.fields.assign(fields.size(), std::nullopt);
  if (text.size() > kLongestDecodedRecord) {
    record.shape = RecordShape::Malformed;
    return record;
  }
  if (DecodeNominal(fields, text, record)) {
    return record;
  }
  const Table reach = ForwardReach(fields, text);
  if (reach(fields.size(), text.size()) != 0) {
    record.readableLength = text.size();
    const Table rest = BackwardReach(fields, text, false, reach);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      record.fields[k] = CertainField(fields, text, k, reach, rest);
    }
    if (!record.AllDecoded()) {
      std::vector<std::string_view> reading;
      CollectReadings(fields, text, rest, 0, 0, reading, record.readings, kMostReadings + 1);
    }
    return record;
  }
  record.readableLength = ReadableLength(fields, text, reach);
  record.shape = record.readableLength == text.size() ? RecordShape::Torn : RecordShape::Malformed;
  const std::string_view readable = text.substr(0, record.readableLength);
  const Table rest = BackwardReach(fields, readable, true, reach);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (EndsBeforeOrInside(fields, readable, k, reach)) {
      break;  // this field and every later one may be missing
    }
    record.fields[k] = CertainField(fields, readable, k, reach, rest);
  }
  return record;
}

}  // namespace schedconv::inspect
