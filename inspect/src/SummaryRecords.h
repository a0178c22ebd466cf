// The records of a summary file, decoded by the summary record's layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FieldDecoder.h"
#include "HandoffText.h"

namespace schedconv::inspect {

struct SummaryRecord {
  std::size_t number = 0;  // the record's line in the file, from 1
  std::size_t length = 0;  // characters without the line end
  std::string_view line;   // the record without its line end, in the file's lines
  DecodedRecord decoded;

  // A field's value where it was decoded.
  [[nodiscard]] std::optional<std::int64_t> Integer(std::size_t field) const;
  [[nodiscard]] std::optional<double> Real(std::size_t field) const;
  // The field as it is shown: hours in hours with one decimal, actsrt and
  // actcoa without their zeros; "?" where it was not decoded.
  [[nodiscard]] std::string Shown(std::size_t field) const;
  // What is unusual about the record; empty for a record of 188 characters.
  [[nodiscard]] std::string Note() const;
  // Acttyp, actsrt and actcoa, when all three were decoded.
  [[nodiscard]] std::optional<std::array<std::int64_t, 3>> Key() const;
};

struct SummaryFile {
  HandoffText text;
  std::vector<SummaryRecord> records;
};

// The file's records. Records that are torn or no summary records are added
// to the file's problems. Nothing when the file cannot be read (the message is
// shown) or holds binary data.
std::optional<SummaryFile> ReadSummaryFile(const std::string& path);

// The fields a reader sees, in the order of the record: acttyp to npct12, then
// daypwk, shifts and hrspda.
const std::vector<std::size_t>& ShownFields();

// Tenths of hours as hours: 123 gives "12.3", -5 gives "-0.5".
std::string TenthsAsHours(std::int64_t tenths);

}  // namespace schedconv::inspect
