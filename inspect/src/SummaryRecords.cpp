#include "SummaryRecords.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "handoff/SummaryRecordLayout.h"

namespace schedconv::inspect {
namespace {

using layout::kSummaryRecordFields;
using layout::kSummaryRecordLength;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string FieldList(const std::vector<std::size_t>& fields) {
  std::string list;
  for (const std::size_t field : fields) {
    list += (list.empty() ? "" : ", ") + std::to_string(field + 1);
  }
  return list;
}

std::string UndecodedNamedFields(const SummaryRecord& record) {
  std::vector<std::size_t> undecoded;
  for (std::size_t field = 0; field < kSummaryRecordFields.size(); ++field) {
    if (!record.decoded.fields[field]) {
      undecoded.push_back(field);
    }
  }
  return undecoded.empty() ? std::string{} : "; fields " + FieldList(undecoded) + " uncertain";
}

}  // namespace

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
      return fmt::format("{} characters, not {}: a value widened its field{}", length,
                         kSummaryRecordLength, UndecodedNamedFields(*this));
    case RecordShape::Torn:
      return fmt::format("torn: the record ends after {} characters", length);
    case RecordShape::Malformed:
      break;
  }
  return fmt::format("no summary record from column {} on", decoded.readableLength + 1);
}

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
    ReportProblems(*text);
    return std::nullopt;
  }
  SummaryFile file{std::move(*text), {}};
  file.records.reserve(file.text.lines.size());
  for (const TextLine& line : file.text.lines) {
    SummaryRecord record{line.number, line.text.size(),
                         DecodeRecord(kSummaryRecordFields, line.text)};
    if (record.decoded.shape != RecordShape::Whole) {
      file.text.problems.push_back({line.number, record.Note()});
    }
    file.records.push_back(std::move(record));
  }
  return file;
}

const std::vector<std::size_t>& ShownFields() {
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
  const std::uint64_t magnitude =
      negative ? 0U - static_cast<std::uint64_t>(tenths) : static_cast<std::uint64_t>(tenths);
  return fmt::format("{}{}.{}", negative ? "-" : "", magnitude / 10, magnitude % 10);
}

}  // namespace schedconv::inspect
