// The project check's look at the summary records' widths: the rows of the
// estimate whose values would widen the records the converter writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/CScheduleDBHandler.h"
#include "handoff/SummaryFile.h"

namespace schedconv::inspect {

struct WideRow {
  std::string source;  // "G item ceseq 101", "J line of ceseq 103"
  std::vector<WidenedField> widened;
};

// Every item of G and job line of J with cost sums whose values, taken into
// a summary row as the summary statements take them, widen the record the
// converter writes for it: actsrt is the row's actsrt or, for an item of a
// selected area, its actseq, so both are tried. Nothing when the rows
// cannot be read.
std::optional<std::vector<WideRow>> FindWideRows(CScheduleDBHandler& handler);

// The fields of the project calendar, read as the converter reads it, that
// would widen every record; nothing when it cannot be read.
std::optional<std::vector<WidenedField>> CalendarWidening(CScheduleDBHandler& handler);

}  // namespace schedconv::inspect
