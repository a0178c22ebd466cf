// The record of the summary file Reports.sum (and its copy <base>.sum): one
// line per row of the summary table, 33 fields, ended by CR LF. The summary
// file writer composes its records from this table and the reader of the
// hand-off files decodes with it.
//
//  field  columns   width  kind         value
//   1       1-2       2    integer      acttyp
//   2       3-7       5    zero-filled  actsrt
//   3       8-10      3    zero-filled  actcoa
//   4      11         1    text         "1"
//   5      12-19      8    integer      the hours in tenths (lhours * 10, rounded)
//   6      20-28      9    integer      mcost, truncated toward zero
//   7      29-37      9    integer      lcost, truncated toward zero
//   8      38-39      2    integer      noitem
//   9-20   40-123     7    integer      npct01 to npct12
//  21-28  124-179     7    text         0 in seven columns, eight times
//  29     180         1    text         "1"
//  30     181-182     2    text         " 0"
//  31     183         1    integer      daypwk of the project calendar
//  32     184         1    integer      shifts of the project calendar
//  33     185-188     4    decimal      hrspda of the project calendar, one decimal
//
// Fields 21 to 33 hold the same text in every record of one file.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "settings/FieldLayout.h"

namespace schedconv::layout {

inline constexpr std::string_view kZeroInSeven = "      0";

inline constexpr std::array<Field, 33> kSummaryRecordFields{{
    {"acttyp", 2, FieldKind::Integer, {}},
    {"actsrt", 5, FieldKind::ZeroFilled, {}},
    {"actcoa", 3, FieldKind::ZeroFilled, {}},
    {"", 1, FieldKind::Text, "1"},
    {"hours", 8, FieldKind::Integer, {}},
    {"mcost", 9, FieldKind::Integer, {}},
    {"lcost", 9, FieldKind::Integer, {}},
    {"noitem", 2, FieldKind::Integer, {}},
    {"npct01", 7, FieldKind::Integer, {}},
    {"npct02", 7, FieldKind::Integer, {}},
    {"npct03", 7, FieldKind::Integer, {}},
    {"npct04", 7, FieldKind::Integer, {}},
    {"npct05", 7, FieldKind::Integer, {}},
    {"npct06", 7, FieldKind::Integer, {}},
    {"npct07", 7, FieldKind::Integer, {}},
    {"npct08", 7, FieldKind::Integer, {}},
    {"npct09", 7, FieldKind::Integer, {}},
    {"npct10", 7, FieldKind::Integer, {}},
    {"npct11", 7, FieldKind::Integer, {}},
    {"npct12", 7, FieldKind::Integer, {}},
    {"", 7, FieldKind::Text, kZeroInSeven},
    {"", 7, FieldKind::Text, kZeroInSeven},
    {"", 7, FieldKind::Text, kZeroInSeven},
    {"", 7, FieldKind::Text, kZeroInSeven},
    {"", 7, FieldKind::Text, kZeroInSeven},
    {"", 7, FieldKind::Text, kZeroInSeven},
    {"", 7, FieldKind::Text, kZeroInSeven},
    {"", 7, FieldKind::Text, kZeroInSeven},
    {"", 1, FieldKind::Text, "1"},
    {"", 2, FieldKind::Text, " 0"},
    {"daypwk", 1, FieldKind::Integer, {}},
    {"shifts", 1, FieldKind::Integer, {}},
    {"hrspda", 4, FieldKind::Decimal, {}},
}};

// Where the fields of one row end and the fields of the file's calendar and
// fixed texts begin.
inline constexpr std::size_t kFirstTailField = 20;
inline constexpr std::size_t kNpctFieldCount = 12;

// The named fields by position.
inline constexpr std::size_t kActtypField = FieldIndex(kSummaryRecordFields, "acttyp");
inline constexpr std::size_t kActsrtField = FieldIndex(kSummaryRecordFields, "actsrt");
inline constexpr std::size_t kActcoaField = FieldIndex(kSummaryRecordFields, "actcoa");
inline constexpr std::size_t kHoursField = FieldIndex(kSummaryRecordFields, "hours");
inline constexpr std::size_t kMcostField = FieldIndex(kSummaryRecordFields, "mcost");
inline constexpr std::size_t kLcostField = FieldIndex(kSummaryRecordFields, "lcost");
inline constexpr std::size_t kNoitemField = FieldIndex(kSummaryRecordFields, "noitem");
inline constexpr std::size_t kFirstNpctField = FieldIndex(kSummaryRecordFields, "npct01");
inline constexpr std::size_t kDaypwkField = FieldIndex(kSummaryRecordFields, "daypwk");
inline constexpr std::size_t kShiftsField = FieldIndex(kSummaryRecordFields, "shifts");
inline constexpr std::size_t kHrspdaField = FieldIndex(kSummaryRecordFields, "hrspda");
static_assert(kFirstNpctField + kNpctFieldCount == kFirstTailField);
static_assert(kHrspdaField + 1 == kSummaryRecordFields.size());

// A record whose every value fits its field.
inline constexpr std::size_t kSummaryRecordLength = NominalLength(kSummaryRecordFields);
static_assert(kSummaryRecordLength == 188);

inline constexpr std::string_view kRecordLineEnd = "\r\n";

}  // namespace schedconv::layout
