/*
 * Turns the lines of a summary file into records and their field texts into values, display text
 * and notes. ReadSummaryFile reads the text, decodes each line by the record layout and keeps one
 * record per line; a line whose shape is not Whole also puts its Note among the file's problems.
 * The records refer to their text through views, so the file's text has to outlive them. Integer
 * and Real parse at each call, and Shown and Key build on Integer. For a whole record of unusual
 * length, Note turns the texts back into a row and calendar to find the widened fields, or lists
 * the competing readings.
 */
#include "SummaryRecords.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "handoff/SummaryFile.h"
#include "handoff/SummaryRecordLayout.h"

namespace schedconv::inspect {
namespace {

using layout::kSummaryRecordFields;
using layout::kSummaryRecordLength;

// Drops leading blanks only. "  42" gives "42", while "42 " keeps its blank and is then refused by
// the integer parsers; a field of blanks gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::optional<std::int32_t> Int32Of(std::string_view text) {
  const std::string_view digits = Trimmed(text);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character it cannot use, so the end is checked too: "12a" would
  // otherwise pass as 12. Empty text and values beyond 32 bits come back as errors.
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

// The summary row and calendar a reading of a record was written from;
// nothing when a value is no 32-bit integer, which the writer never writes.
std::optional<std::pair<SummaryRow, ProjectCalendar>> RowOf(
    const std::vector<std::string_view>& reading) {
  std::array<std::int32_t, kSummaryRecordFields.size()> values{};
  for (std::size_t field = 0; field < kSummaryRecordFields.size(); ++field) {
    const layout::FieldKind kind = kSummaryRecordFields[field].kind;
    // Skipped fields keep 0 in values, so the indexes still match the layout; hrspda is taken from
    // its own text further down.
    if (kind == layout::FieldKind::Text || kind == layout::FieldKind::Decimal) {
      continue;
    }
    const std::optional<std::int32_t> value = Int32Of(reading.at(field));
    if (!value) {
      return std::nullopt;
    }
    values[field] = *value;
  }
  SummaryRow row;
  row.acttyp = values[layout::kActtypField];
  row.actsrt = values[layout::kActsrtField];
  row.actcoa = values[layout::kActcoaField];
  row.noitem = values[layout::kNoitemField];
  for (std::size_t k = 0; k < row.npct.size(); ++k) {
    row.npct[k] = values[layout::kFirstNpctField + k];
  }
  // The record holds hours in tenths: 123 becomes 12.3.
  row.lhours = values[layout::kHoursField] / 10.0;
  row.mcost = values[layout::kMcostField];
  row.lcost = values[layout::kLcostField];
  // strtod needs a terminating null, which a view into a line does not have, hence the copy.
  const std::string hrspda(Trimmed(reading.at(layout::kHrspdaField)));
  const ProjectCalendar calendar{values[layout::kDaypwkField], values[layout::kShiftsField],
                                 std::strtod(hrspda.c_str(), nullptr)};
  return std::pair{row, calendar};
}

// What widened a reading's fields, by the writer's own rule.
std::string WideningOf(const std::vector<std::string_view>& reading) {
  const auto row = RowOf(reading);
  return row ? DescribeWidening(WidenedFields(row->first, row->second)) : std::string{};
}

// The reading's fields that the readings do not agree on, with their texts.
std::string UncertainFieldsOf(const SummaryRecord& record,
                              const std::vector<std::string_view>& reading) {
  std::string text;
  for (std::size_t field = 0; field < kSummaryRecordFields.size(); ++field) {
    // A field without a decoded value is one the readings dispute. An unnamed one is called by its
    // position from 1, so index 4 shows as "field 5".
    if (!record.decoded.fields[field]) {
      const std::string_view name = kSummaryRecordFields[field].name;
      text += fmt::format("{}{} {}", text.empty() ? "" : ", ",
                          name.empty() ? "field " + std::to_string(field + 1) : std::string(name),
                          Trimmed(reading[field]));
    }
  }
  return text;
}

// A record that splits more than one way: each way, by the fields it reads
// differently from the others.
std::string ReadingsNote(const SummaryRecord& record) {
  const auto& readings = record.decoded.readings;
  // Caps the list at kMostReadings; any reading beyond that only turns the count into "more than".
  // Two readings come out as "2 readings: 1: ...; 2: ...".
  const std::size_t shown = std::min(readings.size(), inspect::kMostReadings);
  std::string text =
      fmt::format("{}{} readings", readings.size() > shown ? "more than " : "", shown);
  for (std::size_t k = 0; k < shown; ++k) {
    text +=
        fmt::format("{} {}: {}", k == 0 ? ":" : ";", k + 1, UncertainFieldsOf(record, readings[k]));
  }
  return text;
}

}  // namespace

// Parses in 64 bits, so a widened value too large for 32 bits can still be read. The result is
// empty both for an undecoded field and for text that is not wholly a number; an index outside the
// layout throws from at().
std::optional<std::int64_t> SummaryRecord::Integer(std::size_t field) const {
  const std::optional<std::string_view>& text = decoded.fields.at(field);
  if (!text) {
    return std::nullopt;
  }
  const std::string_view digits = Trimmed(*text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> SummaryRecord::Real(std::size_t field) const {
  const std::optional<std::string_view>& text = decoded.fields.at(field);
  if (!text) {
    return std::nullopt;
  }
  const std::string terminated(Trimmed(*text));
  return std::strtod(terminated.c_str(), nullptr);
}

std::string SummaryRecord::Shown(std::size_t field) const {
  if (!decoded.fields.at(field)) {
    return "?";
  }
  // hrspda is shown as its text because Integer would refuse a decimal point. The other fields go
  // through Integer, which is what drops leading zeros: "007" shows as 7.
  if (field == layout::kHrspdaField) {
    return std::string(Trimmed(*decoded.fields[field]));
  }
  const std::optional<std::int64_t> value = Integer(field);
  if (!value) {
    return "?";
  }
  return field == layout::kHoursField ? TenthsAsHours(*value) : std::to_string(*value);
}

std::string SummaryRecord::Note() const {
  if (length == 0) {
    return "an empty line, not a record";
  }
  switch (decoded.shape) {
    case RecordShape::Whole:
      if (length == kSummaryRecordLength) {
        return {};
      }
      // The fields may be dereferenced only when all are decoded. They then form the single
      // reading that WideningOf needs; its result is empty when a value does not fit 32 bits or no
      // widening is described, and the general wording takes over.
      if (decoded.AllDecoded()) {
        std::vector<std::string_view> reading;
        for (const auto& field : decoded.fields) {
          reading.push_back(*field);
        }
        const std::string widening = WideningOf(reading);
        return fmt::format("{} characters, not {}: {}", length, kSummaryRecordLength,
                           widening.empty() ? "a value widened its field" : widening);
      }
      // Not every field certain: the text splits more than one way.
      return fmt::format("{} characters, not {}, {}", length, kSummaryRecordLength,
                         ReadingsNote(*this));
    case RecordShape::Torn:
      return fmt::format("torn: the record ends after {} characters", length);
    case RecordShape::Malformed:
      break;
  }
  // readableLength counts characters and columns count from 1: after 20 readable characters the
  // trouble starts at column 21.
  return fmt::format("no summary record from column {} on", decoded.readableLength + 1);
}

// One missing part leaves the whole key empty, so a record is never identified by a partial key.
std::optional<std::array<std::int64_t, 3>> SummaryRecord::Key() const {
  const auto acttyp = Integer(layout::kActtypField);
  const auto actsrt = Integer(layout::kActsrtField);
  const auto actcoa = Integer(layout::kActcoaField);
  if (!acttyp || !actsrt || !actcoa) {
    return std::nullopt;
  }
  return std::array<std::int64_t, 3>{*acttyp, *actsrt, *actcoa};
}

std::optional<SummaryFile> ReadSummaryFile(const std::string& path) {
  std::string error;
  std::optional<HandoffText> text = ReadHandoffText(path, "summary file", error);
  if (!text) {
    ReportError(error);
    return std::nullopt;
  }
  if (text->binary) {
    // The caller gets no file here, so the problems must be reported now; otherwise they stay in
    // the file's text for the caller.
    ReportProblems(*text);
    return std::nullopt;
  }
  // The text moves into the file before any record takes a view, so the views refer to lines the
  // returned file owns.
  SummaryFile file{std::move(*text), {}};
  file.records.reserve(file.text.lines.size());
  for (const TextLine& line : file.text.lines) {
    SummaryRecord record{line.number, line.text.size(), line.text,
                         DecodeRecord(kSummaryRecordFields, line.text)};
    // A Whole record of unusual length is not a problem here; its Note still tells of it. Note
    // must run before the record is moved away below.
    if (record.decoded.shape != RecordShape::Whole) {
      file.text.problems.push_back({line.number, record.Note()});
    }
    file.records.push_back(std::move(record));
  }
  return file;
}

const std::vector<std::size_t>& ShownFields() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // entries are layout indexes, usable with Shown and Integer.
  static const std::vector<std::size_t> fields = [] {
    std::vector<std::size_t> shown;
    for (std::size_t field = 0; field < kSummaryRecordFields.size(); ++field) {
      if (!kSummaryRecordFields[field].name.empty()) {
        shown.push_back(field);
      }
    }
    return shown;
  }();
  return fields;
}

std::string TenthsAsHours(std::int64_t tenths) {
  const bool negative = tenths < 0;
  // Negating in unsigned arithmetic also works for the smallest 64-bit value, which has no
  // positive counterpart. The sign is written separately because -5 / 10 is 0 and would lose it.
  const std::uint64_t magnitude =
      negative ? 0U - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
  return fmt::format("{}{}.{}", negative ? "-" : "", magnitude / 10, magnitude % 10);
}

}  // namespace schedconv::inspect
