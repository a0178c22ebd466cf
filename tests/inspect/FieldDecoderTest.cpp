// The record decoder on records the converter's own writers made: nominal,
// widened, ambiguous, torn and damaged.
#include "FieldDecoder.h"

#include <gtest/gtest.h>

#include "InspectRun.h"
#include "handoff/SummaryRecordLayout.h"
#include "settings/CalendarRecord.h"
#include "settings/ScheduleSettings.h"

namespace schedconv::inspect {
namespace {

using layout::kSummaryRecordFields;
using test::Row;

std::string RecordText(const SummaryRow& row) {
  return FormatSummaryRecord(row, test::kTestCalendar);
}

std::vector<std::size_t> Undecoded(const DecodedRecord& record) {
  std::vector<std::size_t> fields;
  for (std::size_t k = 0; k < record.fields.size(); ++k) {
    if (!record.fields[k]) {
      fields.push_back(k);
    }
  }
  return fields;
}

TEST(FieldDecoder, NominalRecordGivesEveryFieldAtItsColumns) {
  SummaryRow row = Row(12, -12, 7, 12.34, 15.75, -2.5);
  row.npct[11] = 100;
  const std::string text = RecordText(row);
  ASSERT_EQ(text.size(), 188U);
  const DecodedRecord record = DecodeRecord(kSummaryRecordFields, text);
  EXPECT_EQ(record.shape, RecordShape::Whole);
  ASSERT_TRUE(record.AllDecoded());
  EXPECT_EQ(*record.fields[layout::kActtypField], "12");
  EXPECT_EQ(*record.fields[layout::kActsrtField], "-0012");
  EXPECT_EQ(*record.fields[layout::kActcoaField], "007");
  EXPECT_EQ(*record.fields[layout::kHoursField], "     123");
  EXPECT_EQ(*record.fields[layout::kMcostField], "       15");
  EXPECT_EQ(*record.fields[layout::kLcostField], "       -2");
  EXPECT_EQ(*record.fields[layout::kFirstNpctField + 11], "    100");
  EXPECT_EQ(*record.fields[layout::kHrspdaField], " 8.0");
}

struct WidenedCase {
  const char* name;
  SummaryRow row;
  std::size_t length;
  std::vector<std::size_t> uncertain;  // fields no split can place for sure
};

class WidenedRecordTest : public ::testing::TestWithParam<WidenedCase> {};

TEST_P(WidenedRecordTest, DecodedWhereEverySplitAgrees) {
  const std::string text = RecordText(GetParam().row);
  ASSERT_EQ(text.size(), GetParam().length);
  const DecodedRecord record = DecodeRecord(kSummaryRecordFields, text);
  EXPECT_EQ(record.shape, RecordShape::Whole);
  EXPECT_EQ(Undecoded(record), GetParam().uncertain);
}

SummaryRow WithNoitem(SummaryRow row, std::int32_t noitem) {
  row.noitem = noitem;
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    Records, WidenedRecordTest,
    ::testing::Values(
        // The next field begins with blanks: the widened one is certain.
        WidenedCase{"HoursByOne", Row(10, 515, 60, 98765432.1), 189, {}},
        // The zero-filled fields run into each other and into the "1" of
        // field 4: -12345 and 060 read as well as -1234 and 5060, and acttyp
        // 100 with 00515 and 060 as 10 with 00051 and 5060.
        WidenedCase{
            "ActsrtBySign", Row(10, -12345, 60), 189, {layout::kActsrtField, layout::kActcoaField}},
        WidenedCase{"ActtypByOne",
                    Row(100, 515, 60),
                    189,
                    {layout::kActtypField, layout::kActsrtField, layout::kActcoaField}},
        // Hours of 123456789.0 (1234567890 tenths) after actcoa 060 read as
        // well as actcoa 601, the "1" and 234567890 tenths.
        WidenedCase{"HoursAfterADigitOne",
                    Row(10, 515, 60, 123456789.0),
                    190,
                    {0, 1, 2, 3, layout::kHoursField}},
        // Two full fields side by side: their digits could part either way
        // (a wider field never begins with a zero, which often settles it).
        WidenedCase{"McostAndLcost",
                    Row(10, 515, 60, 0.0, 1234567891.0, 123456789.0),
                    189,
                    {layout::kMcostField, layout::kLcostField}},
        WidenedCase{"LcostAndNoitem",
                    WithNoitem(Row(1, 2, 3, 0.0, 0.0, 1234567891.0), 23),
                    189,
                    {layout::kLcostField, layout::kNoitemField}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FieldDecoder, TornRecordGivesTheFieldsBeforeTheCut) {
  const std::string text = RecordText(Row(10, 515, 60, 9.24, 13461.0, 5776.0)).substr(0, 100);
  const DecodedRecord record = DecodeRecord(kSummaryRecordFields, text);
  EXPECT_EQ(record.shape, RecordShape::Torn);
  // Columns 1 to 95 hold fields 1 to 16; field 17 (npct09, 96 to 102) is cut.
  for (std::size_t k = 0; k <= layout::kFirstNpctField + 7; ++k) {
    EXPECT_TRUE(record.fields[k].has_value()) << "field " << k + 1;
  }
  for (std::size_t k = layout::kFirstNpctField + 8; k < kSummaryRecordFields.size(); ++k) {
    EXPECT_FALSE(record.fields[k].has_value()) << "field " << k + 1;
  }
  EXPECT_EQ(*record.fields[layout::kMcostField], "    13461");
}

TEST(FieldDecoder, TextNoRecordHoldsIsMalformedFromThere) {
  std::string text = RecordText(Row(10, 515, 60));
  text[49] = 'x';  // inside npct02, columns 47 to 53
  const DecodedRecord record = DecodeRecord(kSummaryRecordFields, text);
  EXPECT_EQ(record.shape, RecordShape::Malformed);
  EXPECT_EQ(record.readableLength, 49U);
  EXPECT_TRUE(record.fields[layout::kFirstNpctField].has_value());
  EXPECT_FALSE(record.fields[layout::kFirstNpctField + 1].has_value());
}

TEST(FieldDecoder, CalendarRecordWithAFourDigitYearLeavesDayAndYearUncertain) {
  ScheduleSettings settings;
  settings.modeFlag = 0;
  settings.ParseSettings("PRJ1\t1\tDetail\tMONDAY\t5\t \t \t \t15\tMAR\t2027\r\n", {1, 1, 2026});
  ASSERT_EQ(settings.calendarRecord, "C   3152027   1  51");
  const DecodedRecord record = DecodeRecord(layout::kCalendarRecordFields, settings.calendarRecord);
  // Day 15 of 2027 reads as well as day 1520 of 27.
  EXPECT_EQ(record.shape, RecordShape::Whole);
  EXPECT_EQ(*record.fields[1], " 3");
  EXPECT_FALSE(record.fields[2].has_value());
  EXPECT_FALSE(record.fields[3].has_value());
  EXPECT_EQ(*record.fields[5], " 1");
}

}  // namespace
}  // namespace schedconv::inspect
