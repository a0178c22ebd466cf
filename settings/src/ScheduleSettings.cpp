// Reads the schedule settings the host wrote to sch0000.tmp and builds the
// calendar record for the scheduler's header file.
//
// The settings are up to eleven tab-separated fields:
//   1 base name (read by the run, skipped here)   2 calendar value
//   3 detail level ("Detail" or "General")        4 weekday the week starts on
//   5 workdays per week                           6-8 first date: day, month, year
//   9-11 calendar date: day, month, year
// Blank fields keep their defaults; a missing date falls back on today.
#include "settings/ScheduleSettings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "settings/CalendarHelpers.h"
#include "settings/CalendarRecord.h"

namespace schedconv {
namespace {

constexpr std::size_t kFieldCount = kSettingsFieldCount;
using SettingsFields = std::array<std::string, kFieldCount>;

// Positions of the fields, counted from 0 (the base name is field 0 here).
constexpr std::size_t kCalendarValueField = 1;
constexpr std::size_t kDetailLevelField = 2;
constexpr std::size_t kWeekdayField = 3;
constexpr std::size_t kWorkdaysField = 4;
constexpr std::size_t kFirstDateFields = 5;     // day, month, year
constexpr std::size_t kCalendarDateFields = 8;  // day, month, year

constexpr char kFieldSeparator = '\t';
constexpr std::string_view kBlanks = " \t\r\n\v\f";

constexpr std::string_view kDefaultCalendarValue = "1";
constexpr std::string_view kDefaultDetailLevel = "Detail";
constexpr std::string_view kGeneralDetailLevel = "General";

// The settings carry two-digit years: the year within the century from 2000.
constexpr int kCenturyBase = 2000;

struct CalendarDate {
  std::int32_t month = 1;
  std::int32_t day = 1;
  std::int32_t year = 0;
};

struct DateFields {
  std::string_view day;
  std::string_view month;
  std::string_view year;

  [[nodiscard]] bool IsGiven() const { return !day.empty() || !month.empty() || !year.empty(); }
};

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

SettingsFields SplitSettingsFields(std::string_view text) {
  SettingsFields fields;
  const std::array<SettingsField, kSettingsFieldCount> read = ReadSettingsFields(text);
  for (std::size_t index = 0; index < kFieldCount; ++index) {
    fields[index] = read[index].text;
  }
  return fields;
}

// Decimal text to integer as the C library converts it: leading blanks, an
// optional sign, digits up to the first other character, 0 without digits.
// Values beyond 32 bits saturate, as a 32-bit long does.
std::int32_t ToInt32(std::string_view text) {
  const std::string terminated(text);
  const long value = std::strtol(terminated.c_str(), nullptr, 10);
  constexpr long kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr long kHighest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(value, kLowest, kHighest));
}

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

DateFields DateFieldsAt(const SettingsFields& fields, std::size_t first) {
  return {fields[first], fields[first + 1], fields[first + 2]};
}

// A date from its fields; blank fields take today's part. The day is kept
// within the length of its month.
CalendarDate ReadDate(const DateFields& date, const CalendarDate& today) {
  CalendarDate result;
  std::string monthText;
  if (!date.month.empty()) {
    monthText = std::string(date.month);
    result.month = MonthIndex(monthText);
  } else {
    result.month = today.month;
    monthText = MonthName(today.month);
  }
  result.year = date.year.empty() ? today.year : ToInt32(date.year);
  result.day = date.day.empty() ? today.day : ToInt32(date.day);
  ClampDayToMonth(monthText, result.year, result.day);
  return result;
}

// The year before `year`; the lowest year has none and stays.
std::int32_t PreviousYear(std::int32_t year) {
  return year == std::numeric_limits<std::int32_t>::min() ? year : year - 1;
}

// The calendar date derived from the first date: the same month, or three
// months earlier for a run started with mode 0 (modeFlag 1), and the day kept
// within the length of the calendar month.
CalendarDate DeriveCalendarDate(const CalendarDate& first, std::int32_t modeFlag) {
  CalendarDate calendar = first;
  if (modeFlag == 1) {
    if (first.month > 3) {
      calendar.month = first.month - 3;
    } else {
      calendar.month = first.month + 9;
      calendar.year = PreviousYear(first.year);
    }
  }
  ClampDayToMonth(MonthName(calendar.month), calendar.year, calendar.day);
  return calendar;
}

CalendarDate SettleCalendarDate(const SettingsFields& fields, const CalendarDate& today,
                                std::int32_t modeFlag) {
  const DateFields calendarFields = DateFieldsAt(fields, kCalendarDateFields);
  if (calendarFields.IsGiven()) {
    return ReadDate(calendarFields, today);
  }
  const DateFields firstFields = DateFieldsAt(fields, kFirstDateFields);
  const CalendarDate first = firstFields.IsGiven() ? ReadDate(firstFields, today) : today;
  return DeriveCalendarDate(first, modeFlag);
}

// The calendar record as its layout gives it: every slot is a minimum width;
// larger or negative values widen it and nothing is cut.
std::string FormatCalendarRecord(const CalendarDate& date, std::int32_t calendarValue,
                                 std::int32_t workdaysPerWeek, std::int32_t weekdayNumber) {
  // The values of the layout's number slots, in their order.
  const std::array<std::int32_t, 6> values{date.month,    date.day,        date.year,
                                           calendarValue, workdaysPerWeek, weekdayNumber};
  std::string record;
  std::size_t next = 0;
  for (const layout::Field& field : layout::kCalendarRecordFields) {
    const std::int32_t value = field.kind == layout::FieldKind::Text ? 0 : values.at(next++);
    if (!layout::AppendField(record, field, value)) {
      return {};
    }
  }
  return record;
}

}  // namespace

// Splits the settings into fields. A run of tabs is one separator, leading
// tabs are skipped, line ends stay inside their field, and anything after the
// eleventh field is ignored. The text ends at its first zero byte, as the
// host's text does. Missing fields are empty; all but the base name are
// trimmed of blanks.
std::array<SettingsField, kSettingsFieldCount> ReadSettingsFields(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::array<SettingsField, kSettingsFieldCount> fields;
  for (SettingsField& field : fields) {
    field.offset = text.size();
  }
  std::size_t position = 0;
  for (std::size_t index = 0; index < kSettingsFieldCount; ++index) {
    position = text.find_first_not_of(kFieldSeparator, position);
    if (position == std::string_view::npos) {
      break;
    }
    const std::size_t end = text.find(kFieldSeparator, position);
    const std::string_view raw = text.substr(position, end - position);
    fields[index] = {std::string(index == 0 ? raw : TrimBlanks(raw)), position};
    position = end;
  }
  return fields;
}

std::string FirstSettingsWord(std::string_view settingsText) {
  const std::size_t start = settingsText.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) {
    return {};
  }
  const std::size_t end = settingsText.find_first_of(kBlanks, start);
  return std::string(settingsText.substr(start, end == std::string_view::npos ? end : end - start));
}

std::size_t SettingsStart(std::string_view fileHead) {
  return fileHead.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
}

std::string_view SettingsBytes(std::string_view fileHead) {
  return fileHead.substr(SettingsStart(fileHead), kSettingsCapacity);
}

std::string_view SettingsText(std::string_view fileHead) {
  const std::string_view bytes = SettingsBytes(fileHead);
  return bytes.substr(0, bytes.find('\0'));
}

std::string BaseNameOf(std::string_view settingsText) {
  return FirstSettingsWord(settingsText).substr(0, kBaseNameLength);
}

std::int32_t ScheduleSettings::ParseSettings(std::string_view settingsText,
                                             const ScheduleDate& today) {
  const CalendarDate todayDate{today.month, today.day, today.year % kCenturyBase};
  const SettingsFields fields = SplitSettingsFields(settingsText);

  const std::string_view calendarValue =
      fields[kCalendarValueField].empty() ? kDefaultCalendarValue : fields[kCalendarValueField];
  const std::string_view detailLevel =
      fields[kDetailLevelField].empty() ? kDefaultDetailLevel : fields[kDetailLevelField];
  if (!fields[kWeekdayField].empty()) {
    weekStartDay = ToUpperAscii(fields[kWeekdayField]);
  }
  if (!fields[kWorkdaysField].empty()) {
    workdaysPerWeek = ToInt32(fields[kWorkdaysField]);
  }

  const CalendarDate calendar = SettleCalendarDate(fields, todayDate, modeFlag);
  generalFlag = detailLevel == kGeneralDetailLevel ? 1 : 0;
  calendarRecord = FormatCalendarRecord(calendar, ToInt32(calendarValue), workdaysPerWeek,
                                        WeekdayIndex(weekStartDay));
  return 0;
}

}  // namespace schedconv
