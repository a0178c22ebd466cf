// The schedule settings the host left in sch0000.tmp, and the calendar record
// they yield for the scheduler's header file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace schedconv {

// A day of the calendar, as the settings take today's date.
struct ScheduleDate {
  int day = 1;      // 1..31
  int month = 1;    // 1..12
  int year = 2000;  // four digits
};

class ScheduleSettings {
 public:
  ScheduleSettings() = default;
  virtual ~ScheduleSettings() = default;

  // Parses the settings text with `today` as the current local date. Fills
  // calendarRecord and generalFlag; always returns 0.
  std::int32_t ParseSettings(std::string_view settingsText, const ScheduleDate& today);

  std::string calendarRecord;
  std::string weekStartDay = "MONDAY";
  std::int32_t workdaysPerWeek = 5;
  std::int32_t modeFlag = 0;
  std::int32_t generalFlag = 0;
};

// One field of the settings file as the parser reads it: its text (trimmed of
// blanks, except the base name) and where it begins in the settings text. A
// field the text does not reach is empty and begins at the text's end.
struct SettingsField {
  std::string text;
  std::size_t offset = 0;
};
inline constexpr std::size_t kSettingsFieldCount = 11;

// The first word of the settings text, where the run takes the base name
// from: leading blanks, tabs and line ends skipped, up to the next of them.
std::string FirstSettingsWord(std::string_view settingsText);

// --- The settings file as the run reads it ----------------------------------

// The settings text holds 5999 bytes and its terminating zero.
inline constexpr std::size_t kSettingsCapacity = 5999;
// A text editor may save the settings file with a UTF-8 byte order mark,
// which is not part of the settings.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// How much of the file is read: a mark and the settings text.
inline constexpr std::size_t kSettingsFileHead = kUtf8Mark.size() + kSettingsCapacity;
// The base name: the first word of the settings, at most this long.
inline constexpr std::size_t kBaseNameLength = 4;

// Where the settings begin in the head of the file: after a byte order mark.
std::size_t SettingsStart(std::string_view fileHead);
// The settings' bytes in the head of the file: after a byte order mark, at
// most kSettingsCapacity bytes, zero bytes included.
std::string_view SettingsBytes(std::string_view fileHead);
// The settings text: those bytes up to the first zero byte, as the settings
// are a zero-terminated text.
std::string_view SettingsText(std::string_view fileHead);
// "%4s": the first word of the settings text, at most four characters.
std::string BaseNameOf(std::string_view settingsText);

// The eleven fields, split as ParseSettings splits them.
std::array<SettingsField, kSettingsFieldCount> ReadSettingsFields(std::string_view settingsText);

}  // namespace schedconv
