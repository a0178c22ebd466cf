// Month and weekday names, leap years and month lengths for the calendar
// record of the scheduler's header file.
#include "settings/CalendarHelpers.h"

#include <array>
#include <cstddef>

namespace schedconv {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};

constexpr std::array<std::string_view, 4> kThirtyDayMonths = {"APR", "JUN", "SEP", "NOV"};

// The 1-based number of the first entry equal to `name` (exact, case-sensitive),
// or one past the table when none is.
template <std::size_t N>
std::int32_t TableIndex(const std::array<std::string_view, N>& table, std::string_view name) {
  std::int32_t number = 1;
  for (const std::string_view entry : table) {
    if (entry == name) {
      return number;
    }
    ++number;
  }
  return number;
}

bool IsThirtyDayMonth(std::string_view monthName) {
  for (const std::string_view month : kThirtyDayMonths) {
    if (month == monthName) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::int32_t MonthIndex(std::string_view monthName) { return TableIndex(kMonthNames, monthName); }

std::string WeekdayName(std::int32_t weekdayNumber) {
  if (weekdayNumber < 1 || weekdayNumber > static_cast<std::int32_t>(kWeekdayNames.size())) {
    return {};
  }
  return std::string(kWeekdayNames[static_cast<std::size_t>(weekdayNumber - 1)]);
}

std::string MonthName(std::int32_t monthNumber) {
  if (monthNumber < 1 || monthNumber > static_cast<std::int32_t>(kMonthNames.size())) {
    return {};
  }
  return std::string(kMonthNames[static_cast<std::size_t>(monthNumber - 1)]);
}

std::int32_t WeekdayIndex(std::string_view weekdayName) {
  return TableIndex(kWeekdayNames, weekdayName);
}

// The Gregorian rule on the number as given; the settings carry two-digit
// years, for which it is right from 2000 to 2099.
bool IsLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::int32_t ClampDayToMonth(std::string_view monthName, std::int32_t year, std::int32_t& day) {
  if (monthName == "FEB") {
    if (day > 28) {
      day = IsLeapYear(year) ? 29 : 28;
    }
    return day;
  }
  if (IsThirtyDayMonth(monthName) && day > 30) {
    day = 30;
  }
  return day;
}

}  // namespace schedconv
