/*
 * Feeds settings texts and a fixed current date to ScheduleSettings::ParseSettings and compares
 * the calendar record, weekday, workdays and general flag it leaves behind. SettingsText and
 * DateSettings build a text from its fields, and Parse runs it on fresh settings and checks for a
 * result of 0. Most expectations are whole calendar records, so a wrong blank or width fails as
 * surely as a wrong date. The later tests cover splitting, number conversion and values kept from
 * before, and end with pseudo-random texts that need only give a well-formed record.
 */
#include "settings/ScheduleSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace schedconv {
namespace {

using namespace std::string_literals;

// Day, month, year. Three months before this date lies in the previous year, which is why so many
// expected records read 12, 15, 23 for 15 December 2023.
constexpr ScheduleDate k15Mar2024{15, 3, 2024};

// A settings text as the host writes it: the fields joined by tabs and a line
// end after the last. The host writes a value it leaves out as blanks, so an
// empty entry here becomes a blank field (two adjacent tabs would not enclose
// a field at all).
std::string SettingsText(std::initializer_list<std::string_view> fields) {
  std::string text;
  for (const std::string_view field : fields) {
    // Each field adds at least one character, a blank if it is empty, so the text is empty only
    // before the first field. The test for a separator relies on that.
    if (!text.empty()) {
      text += '\t';
    }
    text += field.empty() ? std::string_view(" ") : field;
  }
  return text + "\r\n";
}

// Fields 1 to 5 fixed (PRJ1, 1, Detail, MONDAY, 5), then the first date and
// the calendar date as day, month, year.
std::string DateSettings(const std::array<std::string_view, 6>& dates) {
  return SettingsText({"PRJ1", "1", "Detail", "MONDAY", "5", dates[0], dates[1], dates[2], dates[3],
                       dates[4], dates[5]});
}

// Starts from default settings, so whatever a text leaves out shows up as the default value. The
// check on the return value is not fatal: the caller still gets the settings and goes on to its
// own comparisons.
ScheduleSettings Parse(std::string_view text, std::int32_t modeFlag,
                       const ScheduleDate& today = k15Mar2024) {
  ScheduleSettings settings;
  settings.modeFlag = modeFlag;
  EXPECT_EQ(settings.ParseSettings(text, today), 0);
  return settings;
}

TEST(ScheduleSettings, StartsWithTheHostsDefaults) {
  const ScheduleSettings settings;
  EXPECT_EQ(settings.calendarRecord, "");
  EXPECT_EQ(settings.weekStartDay, "MONDAY");
  EXPECT_EQ(settings.workdaysPerWeek, 5);
}

// A first date of 31 MAY 24 goes back three months to 31 February, and the day is then cut to 29
// because 24 is a leap year. The record is C, two blanks, month, day and year two wide each, two
// blanks, the calendar value two wide, two blanks, the workdays and the weekday's number. Here
// that is 2, 29, 24, then 1, then 5 and 1.
TEST(ScheduleSettings, BuildsTheCalendarRecordThreeMonthsBeforeTheFirstDate) {
  const ScheduleSettings settings =
      Parse(SettingsText({"PRJ1", "1", "Detail", "monday", "5", "31", "MAY", "24", "", "", ""}), 1);
  EXPECT_EQ(settings.calendarRecord, "C   22924   1  51");
  EXPECT_EQ(settings.weekStartDay, "MONDAY");
  EXPECT_EQ(settings.workdaysPerWeek, 5);
  EXPECT_EQ(settings.generalFlag, 0);
}

// A calendar date, even one with a single part filled in, is taken without a shift, and today
// supplies its other parts. Without one, the first date or else today is used, moved back three
// months when modeFlag is 1. The day is cut to the month's length both before and after the move:
// 31 APR becomes 30 APR and then 30 JAN, not 31 JAN.
TEST(ScheduleSettings, SettlesTheCalendarDate) {
  struct Case {
    const char* what;
    // The flag runs opposite to the mode named in the descriptions: 1 stands for a mode 0 run,
    // which goes back three months, and 0 for a mode 1 run, which does not.
    std::int32_t modeFlag;
    ScheduleDate today;
    std::array<std::string_view, 6> dates;  // first d/m/y, calendar d/m/y
    // Numbers wider than their two places push the rest to the right instead of being cut. Year
    // 2100 after 28 February gives 2282100, and day -3 in June gives 6-324.
    std::string_view expected;
  };
  // Month names match only in upper case. Any other word counts as month 13, which has no length
  // to cut the day to, so 35 Mar stays 13 and 35 without the shift and becomes month 10, day 35
  // with it. The cut applies only to months shorter than 31 days, which is why day 40 in JAN is
  // kept.
  const Case cases[] = {
      {"no dates, mode 0 run: today three months back",
       1,
       k15Mar2024,
       {"", "", "", "", "", ""},
       "C  121523   1  51"},
      {"no dates, mode 1 run: today",
       0,
       {5, 1, 2024},
       {"", "", "", "", "", ""},
       "C   1 524   1  51"},
      {"no dates: today's day clamped to the derived month",
       1,
       {31, 5, 2024},
       {"", "", "", "", "", ""},
       "C   22924   1  51"},
      {"no dates: derived February outside a leap year",
       1,
       {31, 5, 2023},
       {"", "", "", "", "", ""},
       "C   22823   1  51"},
      {"no dates: today's year is taken within its century",
       0,
       {7, 7, 2000},
       {"", "", "", "", "", ""},
       "C   7 7 0   1  51"},
      {"no dates: January of 2099 falls back into 98",
       1,
       {15, 1, 2099},
       {"", "", "", "", "", ""},
       "C  101598   1  51"},
      {"both dates: only the calendar date counts",
       1,
       k15Mar2024,
       {"31", "MAY", "24", "10", "JUN", "22"},
       "C   61022   1  51"},
      {"both dates: a nonsense first date changes nothing",
       0,
       k15Mar2024,
       {"x", "Mar", "-5", "10", "JUN", "22"},
       "C   61022   1  51"},
      {"first date in January falls in the previous year",
       1,
       k15Mar2024,
       {"10", "JAN", "24", "", "", ""},
       "C  101023   1  51"},
      {"first date in March falls in the previous year",
       1,
       k15Mar2024,
       {"5", "MAR", "24", "", "", ""},
       "C  12 523   1  51"},
      {"first date in April stays in its year",
       1,
       k15Mar2024,
       {"5", "APR", "24", "", "", ""},
       "C   1 524   1  51"},
      {"31 JUL gives 30 APR", 1, k15Mar2024, {"31", "JUL", "24", "", "", ""}, "C   43024   1  51"},
      {"31 APR is clamped twice and gives 30 JAN",
       1,
       k15Mar2024,
       {"31", "APR", "24", "", "", ""},
       "C   13024   1  51"},
      {"31 APR in a mode 1 run gives 30 APR",
       0,
       k15Mar2024,
       {"31", "APR", "24", "", "", ""},
       "C   43024   1  51"},
      {"31 MAY 23 gives 28 FEB",
       1,
       k15Mar2024,
       {"31", "MAY", "23", "", "", ""},
       "C   22823   1  51"},
      {"first date with only its day: today's month clamps it",
       0,
       {10, 4, 2024},
       {"31", "", "", "", "", ""},
       "C   43024   1  51"},
      {"first date with only its month: today's day and year",
       1,
       k15Mar2024,
       {"", "JUL", "", "", "", ""},
       "C   41524   1  51"},
      {"calendar date with only its year: today's day clamped in that year",
       1,
       {29, 2, 2024},
       {"", "", "", "", "", "23"},
       "C   22823   1  51"},
      {"calendar date with only its year, no clamp needed",
       1,
       {31, 5, 2024},
       {"", "", "", "", "", "25"},
       "C   53125   1  51"},
      {"first month Mar is outside the table and shifts to OCT",
       1,
       k15Mar2024,
       {"35", "Mar", "24", "", "", ""},
       "C  103524   1  51"},
      {"first month Mar in a mode 1 run stays 13, day unclamped",
       0,
       k15Mar2024,
       {"35", "Mar", "24", "", "", ""},
       "C  133524   1  51"},
      {"calendar month Feb is outside the table, day unclamped",
       1,
       k15Mar2024,
       {"", "", "", "30", "Feb", "23"},
       "C  133023   1  51"},
      {"31 SEP gives 30", 1, k15Mar2024, {"", "", "", "31", "SEP", "24"}, "C   93024   1  51"},
      {"day 0 is kept", 1, k15Mar2024, {"", "", "", "0", "FEB", "24"}, "C   2 024   1  51"},
      {"a negative day is kept and widens nothing",
       1,
       k15Mar2024,
       {"", "", "", "-3", "JUN", "24"},
       "C   6-324   1  51"},
      {"day 40 in JAN is kept",
       1,
       k15Mar2024,
       {"", "", "", "40", "JAN", "24"},
       "C   14024   1  51"},
      {"year 0 in FEB goes back to year -1",
       1,
       k15Mar2024,
       {"10", "FEB", "0", "", "", ""},
       "C  1110-1   1  51"},
      {"year 0 in MAR goes back to year -1",
       1,
       k15Mar2024,
       {"31", "MAR", "0", "", "", ""},
       "C  1231-1   1  51"},
      {"four-digit year 2100 is no leap year",
       1,
       k15Mar2024,
       {"", "", "", "29", "FEB", "2100"},
       "C   2282100   1  51"},
      {"four-digit year 2000 is a leap year",
       1,
       k15Mar2024,
       {"", "", "", "29", "FEB", "2000"},
       "C   2292000   1  51"},
      {"four-digit first year shifted into February",
       1,
       k15Mar2024,
       {"31", "MAY", "2024", "", "", ""},
       "C   2292024   1  51"},
      {"a year beyond 32 bits saturates",
       1,
       k15Mar2024,
       {"", "", "", "1", "JAN", "99999999999"},
       "C   1 12147483647   1  51"},
      {"the lowest year has no previous year",
       1,
       k15Mar2024,
       {"1", "JAN", "-99999999999", "", "", ""},
       "C  10 1-2147483648   1  51"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(DateSettings(c.dates), c.modeFlag, c.today).calendarRecord, c.expected)
        << c.what;
  }
}

// A run of tabs counts as one separator and leading tabs are skipped, so only a field with a blank
// in it can hold an empty place. Fields missing at the end behave like blank ones: the calendar
// value becomes 1 and the dates fall back on today.
TEST(ScheduleSettings, SplitsFieldsAtRunsOfTabs) {
  struct Case {
    const char* what;
    // An owning string, because one case carries a zero byte that a plain character pointer would
    // end at. In that case the octal escape takes three digits, so the 9 after it is a character
    // of its own.
    std::string text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"leading tabs and runs of tabs",
       "\t\tPRJ1\t\t1\t\t\tDetail\tMONDAY\t5\t\t31\tMAY\t24\t \t \t \r\n", "C   22924   1  51"},
      {"a line end after the last field", "PRJ1\t1\tDetail\tMONDAY\t5\t \t \t \t20\tAUG\t22\n",
       "C   82022   1  51"},
      {"no line end at all", "PRJ1\t1\tDetail\tMONDAY\t5\t \t \t \t20\tAUG\t22",
       "C   82022   1  51"},
      {"ten fields: the calendar year is today's", "PRJ1\t1\tDetail\tMONDAY\t5\t \t \t \t20\tAUG",
       "C   82024   1  51"},
      {"fields after the eleventh are ignored",
       "PRJ1\t1\tDetail\tMONDAY\t5\t \t \t \t20\tAUG\t22\tEXTRA\t9\r\n", "C   82022   1  51"},
      {"a line end between fields stays in its field", "PRJ1\t7\r\n\tDetail\tSUNDAY\r\n",
       "C  121523   7  57"},
      {"only the base name and a calendar value", "PRJ1\t3\r\n", "C  121523   3  51"},
      {"only the base name", "PRJ1", "C  121523   1  51"},
      {"an empty text", "", "C  121523   1  51"},
      {"nothing but tabs and line ends", "\t\t\r\n\t", "C  121523   1  51"},
      {"the text ends at a zero byte", "PRJ1\t7\0009\tDetail\tSUNDAY\t6\t\t\t\t20\tAUG\t22"s,
       "C  121523   7  51"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.text, 1).calendarRecord, c.expected) << c.what;
  }
}

// The zero byte directly follows the third field, so that field still counts as the exact word and
// sets the flag. SUNDAY, 6 and the date behind it are not read: weekday and workdays keep their
// defaults and the record shows today, 15 March 24, without a shift because modeFlag is 0.
TEST(ScheduleSettings, ZeroByteEndsTheSettingsBeforeLaterFields) {
  const std::string text = "PRJ1\t7\tGeneral\0\tSUNDAY\t6\t \t \t \t20\tAUG\t22\r\n"s;
  const ScheduleSettings settings = Parse(text, 0);
  EXPECT_EQ(settings.calendarRecord, "C   31524   7  51");
  EXPECT_EQ(settings.generalFlag, 1);
  EXPECT_EQ(settings.weekStartDay, "MONDAY");
  EXPECT_EQ(settings.workdaysPerWeek, 5);
}

// Conversion reads a sign and the leading digits and stops at the first other character: 12abc
// gives 12 and abc gives 0. Values outside the range stick at its ends, so 99999999999 becomes
// 2147483647. Only a blank field brings in a default; text without digits is a real 0.
TEST(ScheduleSettings, ConvertsIntegerFieldsAsDecimalTextWithinThirtyTwoBits) {
  struct Case {
    std::string_view calendarValue;
    std::string_view workdays;
    std::string_view expected;
  };
  const Case cases[] = {
      {"12abc", "5", "C  121523  12  51"},
      {"abc", "5", "C  121523   0  51"},
      {"-7", "5", "C  121523  -7  51"},
      {"+4", "5", "C  121523   4  51"},
      {"007", "5", "C  121523   7  51"},
      {"123", "5", "C  121523  123  51"},
      {"99999999999", "5", "C  121523  2147483647  51"},
      {"-99999999999", "5", "C  121523  -2147483648  51"},
      {"1", "6", "C  121523   1  61"},
      {"1", "x", "C  121523   1  01"},
      {"1", "12", "C  121523   1  121"},
      {"1", "-99999999999", "C  121523   1  -21474836481"},
  };
  for (const Case& c : cases) {
    const ScheduleSettings settings =
        Parse(SettingsText({"PRJ1", c.calendarValue, "Detail", "MONDAY", c.workdays}), 1);
    EXPECT_EQ(settings.calendarRecord, c.expected)
        << '"' << c.calendarValue << "\" \"" << c.workdays << '"';
  }
}

// The values set beforehand differ from the defaults, so the test can tell keeping a value from
// resetting it. Friday is day 5, hence the record ends in 6 and 5.
TEST(ScheduleSettings, BlankWeekdayAndWorkdaysKeepTheirValues) {
  ScheduleSettings settings;
  settings.modeFlag = 1;
  settings.weekStartDay = "FRIDAY";
  settings.workdaysPerWeek = 6;
  settings.ParseSettings(SettingsText({"PRJ1", "", "", "", "", "", "", "", "", "", ""}),
                         k15Mar2024);
  EXPECT_EQ(settings.weekStartDay, "FRIDAY");
  EXPECT_EQ(settings.workdaysPerWeek, 6);
  EXPECT_EQ(settings.calendarRecord, "C  121523   1  65");
}

// Days count from 1 for MONDAY to 7 for SUNDAY. A word that is no full weekday name is still
// stored, trimmed and in upper case, but gets number 8.
TEST(ScheduleSettings, StoresTheWeekdayUpperCasedAndNumbersIt) {
  struct Case {
    std::string_view field;
    std::string_view stored;
    std::string_view expected;
  };
  const Case cases[] = {
      {"monday", "MONDAY", "C  121523   1  51"},
      {"Sunday", "SUNDAY", "C  121523   1  57"},
      {"  wednesday ", "WEDNESDAY", "C  121523   1  53"},
      {"Funday", "FUNDAY", "C  121523   1  58"},
      {"MON", "MON", "C  121523   1  58"},
  };
  for (const Case& c : cases) {
    const ScheduleSettings settings = Parse(SettingsText({"PRJ1", "1", "Detail", c.field, "5"}), 1);
    EXPECT_EQ(settings.weekStartDay, c.stored) << '"' << c.field << '"';
    EXPECT_EQ(settings.calendarRecord, c.expected) << '"' << c.field << '"';
  }
}

TEST(ScheduleSettings, GeneralFlagOnlyForTheExactWordGeneral) {
  struct Case {
    std::string_view detailLevel;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"General", 1}, {"  General  ", 1}, {"GENERAL", 0}, {"general", 0}, {"Detail", 0},
      {"", 0},        {"Generalized", 0}, {"Gen", 0},
  };
  for (const Case& c : cases) {
    ScheduleSettings settings;
    settings.modeFlag = 1;
    // Starting from the opposite of the expected value proves that parsing writes the flag in both
    // directions. A blank third field clears it too, unlike a blank weekday, which leaves the old
    // value.
    settings.generalFlag = 1 - c.expected;
    settings.ParseSettings(SettingsText({"PRJ1", "1", c.detailLevel, "MONDAY", "5"}), k15Mar2024);
    EXPECT_EQ(settings.generalFlag, c.expected) << '"' << c.detailLevel << '"';
    EXPECT_EQ(settings.calendarRecord, "C  121523   1  51") << '"' << c.detailLevel << '"';
  }
}

// Whatever the host left in the file, a calendar record comes out: C and
// two blanks, then six numbers of at most eleven characters and the blanks.
TEST(ScheduleSettings, AnyContentYieldsACalendarRecord) {
  // The literal's suffix keeps the zero byte at its end. Four of the 44 characters are tabs, so
  // about one in eleven characters drawn separates fields and many texts reach the date fields.
  const std::string alphabet = "\t\t\t\t0123456789-+ \r\nJANFEBMARmondayGeneral\x80\xff\0"s;
  // A fixed seed makes each run produce the same texts, so the round number printed on failure is
  // enough to repeat the case.
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245U + 12345U;
    // The low bits of such a generator repeat after a short cycle, so only the upper half is
    // handed out.
    return state >> 16;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::uint32_t length = next() % 120; length > 0; --length) {
      text += alphabet[next() % alphabet.size()];
    }
    const ScheduleSettings settings = Parse(text, static_cast<std::int32_t>(next() % 2));
    // Seven characters are fixed, the C and three pairs of blanks. The shortest record adds 2, 2,
    // 2, 2, 1 and 1 for the numbers, which makes 17; the longest adds six times 11, the width of
    // -2147483648, which makes 73.
    ASSERT_GE(settings.calendarRecord.size(), 17U) << round;
    ASSERT_LE(settings.calendarRecord.size(), 73U) << round;
    ASSERT_EQ(settings.calendarRecord.substr(0, 3), "C  ") << round;
  }
  // A million digits must end at the largest 32-bit value without wrapping around, and the field
  // after them must still be found.
  const std::string longField = "PRJ1\t" + std::string(1'000'000, '9') + "\tGeneral";
  const ScheduleSettings settings = Parse(longField, 1);
  EXPECT_EQ(settings.calendarRecord, "C  121523  2147483647  51");
  EXPECT_EQ(settings.generalFlag, 1);
}

}  // namespace
}  // namespace schedconv
