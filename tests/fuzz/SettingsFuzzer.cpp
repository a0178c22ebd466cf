// The settings text, whole, to the calendar record: whatever the host left in
// sch0000.tmp, the parser yields a record of the fixed shape, a flag of 0 or
// 1, and ignores everything after a zero byte.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "settings/ScheduleSettings.h"

namespace {

using schedconv::fuzz::Require;

// The run reads at most this much of the settings file.
constexpr std::size_t kSettingsCapacity = 5999;
// A fixed day keeps every input reproducible: 29 February of a leap year,
// the date that clamping and the three-month step find hardest.
constexpr schedconv::ScheduleDate kToday{29, 2, 2024};

schedconv::ScheduleSettings Parse(std::string_view text, std::int32_t modeFlag) {
  schedconv::ScheduleSettings settings;
  settings.modeFlag = modeFlag;
  settings.ParseSettings(text, kToday);
  return settings;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "C  " and six numbers: the slots hold blanks, digits and minus signs only,
// at least 17 characters, at most six 11-character numbers and 7 fixed ones;
// the last character is the weekday number 1 to 8.
void CheckRecordShape(const std::string& record) {
  Require(record.size() >= 17 && record.size() <= 7 + 6 * 11, "record length");
  Require(record.compare(0, 3, "C  ") == 0, "record starts with C and two blanks");
  for (std::size_t i = 3; i < record.size(); ++i) {
    const char c = record[i];
    Require(IsDigit(c) || c == ' ' || c == '-', "record holds numbers and blanks only");
  }
  Require(record.back() >= '1' && record.back() <= '8', "weekday number 1 to 8");
}

void CheckUpperCase(const std::string& weekday) {
  for (const char c : weekday) {
    Require(c < 'a' || c > 'z', "the weekday is stored upper-cased");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte picks the run's mode flag; the rest is the settings text.
  const std::int32_t modeFlag = data[0] & 1;
  std::string_view text = schedconv::fuzz::AsText(data + 1, size - 1);
  if (text.size() > kSettingsCapacity) {
    text = text.substr(0, kSettingsCapacity);
  }
  const schedconv::ScheduleSettings settings = Parse(text, modeFlag);
  CheckRecordShape(settings.calendarRecord);
  CheckUpperCase(settings.weekStartDay);
  Require(settings.generalFlag == 0 || settings.generalFlag == 1, "general flag 0 or 1");

  // The text ends at its first zero byte: what follows changes nothing.
  const std::string followed = std::string(text) + '\0' + "GARBAGE\t99\tGeneral\tFRIDAY";
  const schedconv::ScheduleSettings again = Parse(followed, modeFlag);
  Require(again.calendarRecord == settings.calendarRecord &&
              again.generalFlag == settings.generalFlag &&
              again.weekStartDay == settings.weekStartDay &&
              again.workdaysPerWeek == settings.workdaysPerWeek,
          "nothing after a zero byte counts");
  return 0;
}
