// The calendar record: the line the settings yield for the scheduler, the
// third line of its header file. "C", two blanks, the calendar date as month,
// day and year, two blanks, the calendar value, two blanks, the workdays per
// week and the number of the weekday the week starts on.
#pragma once

#include <array>

#include "settings/FieldLayout.h"

namespace schedconv::layout {

inline constexpr std::array<Field, 9> kCalendarRecordFields{{
    {"", 3, FieldKind::Text, "C  "},
    {"month", 2, FieldKind::Integer, {}},
    {"day", 2, FieldKind::Integer, {}},
    {"year", 2, FieldKind::Integer, {}},
    {"", 2, FieldKind::Text, "  "},
    {"calendar value", 2, FieldKind::Integer, {}},
    {"", 2, FieldKind::Text, "  "},
    {"workdays", 1, FieldKind::Integer, {}},
    {"weekday", 1, FieldKind::Integer, {}},
}};

// 17 characters when every value fits its slot.
inline constexpr std::size_t kCalendarRecordLength = NominalLength(kCalendarRecordFields);
static_assert(kCalendarRecordLength == 17);

}  // namespace schedconv::layout
