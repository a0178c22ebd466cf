// Decodes a fixed-width record by its layout. Widths are minimums, so a value
// wider than its field moves every later field; a record of another length
// than the nominal one is split every way its fields can render it, and a
// field is decoded only where all those ways agree on it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "settings/FieldLayout.h"

namespace schedconv::inspect {

enum class RecordShape {
  Whole,      // every field found, in at least one way
  Torn,       // the record ends early: its text is the start of a record
  Malformed,  // from `readableLength` on, the text is no record's
};

struct DecodedRecord {
  RecordShape shape = RecordShape::Whole;
  std::size_t readableLength = 0;  // characters that could belong to a record
  // The text of each field where it is certain; empty where it is not.
  std::vector<std::optional<std::string_view>> fields;
  // Where a whole record splits more than one way, the texts of its fields
  // in each way, up to kMostReadings of them (one more when there are more).
  std::vector<std::vector<std::string_view>> readings;

  [[nodiscard]] bool AllDecoded() const;
};

// The ways of splitting an uncertain record that are kept.
inline constexpr std::size_t kMostReadings = 4;

// Records longer than this are not split (no record of the layouts is).
inline constexpr std::size_t kLongestDecodedRecord = 4096;

DecodedRecord DecodeRecord(std::span<const layout::Field> fields, std::string_view text);

// Whether `text` is the way its field writes some value.
bool RendersField(const layout::Field& field, std::string_view text);

}  // namespace schedconv::inspect
