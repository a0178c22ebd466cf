// Month and weekday names, leap years and month lengths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace schedconv {

std::int32_t MonthIndex(std::string_view monthName);      // 1..12, 13 when unknown
std::string MonthName(std::int32_t monthNumber);          // "" outside 1..12
std::int32_t WeekdayIndex(std::string_view weekdayName);  // 1..7, 8 when unknown
std::string WeekdayName(std::int32_t weekdayNumber);      // "" outside 1..7
bool IsLeapYear(std::int32_t year);
// Lowers `day` to the length of the named month; returns the adjusted day.
std::int32_t ClampDayToMonth(std::string_view monthName, std::int32_t year, std::int32_t& day);

}  // namespace schedconv
