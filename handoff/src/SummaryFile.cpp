#include "handoff/SummaryFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "db/CScheduleRecordset.h"
#include "db/FieldValue.h"
#include "db/ScheduleError.h"
#include "handoff/Notices.h"
#include "handoff/SummaryRecordLayout.h"
#include "platform/DiagnosticLog.h"
#include "platform/Platform.h"
#include "summary/ProjectTables.h"
#include "summary/SummaryStatements.h"
#include "summary/SummaryTable.h"

namespace schedconv {
namespace {

constexpr char kLineEnd[] = "\r\n";
static_assert(std::string_view(kLineEnd) == layout::kRecordLineEnd);

const char* SummaryRowsQuery(const CScheduleDBHandler& handler) {
  return QueryFormFor(handler, statements::kSummaryRowsForms);
}

// A record is fields 1 to 20, which change from row to row, and fields 21 to
// 33, which hold the same values for every record of a file: eight zeros, the
// texts "1" and " 0", and the project calendar. The tail is composed once per
// file; the head of every record is composed here, without the formatter.
//
// The longest head: 20 integer fields of 32-bit values, at most 11 characters
// each ("-2147483648"), and the text "1". The longest tail: eight fields of 7,
// the texts "1" and " 0", two integers of at most 11 characters and hrspda
// with one decimal, at most a sign, 309 integer digits, the point and the
// decimal.
constexpr std::size_t kLongestInteger = 11;
constexpr std::size_t kLongestHead = 20 * kLongestInteger + 1;
constexpr std::size_t kLongestTail = 8 * 7 + 1 + 2 + 2 * kLongestInteger + 312;
constexpr std::size_t kLongestRecord = kLongestHead + kLongestTail;
// The record, its line end and the formatter's terminating zero.
constexpr std::size_t kRecordCapacity = 1024;
static_assert(kRecordCapacity >= kLongestRecord + sizeof(kLineEnd));
using RecordBuffer = std::array<char, kRecordCapacity>;

// Output through a large buffer: the summary of a big estimate has hundreds
// of thousands of records.
constexpr std::size_t kOutputBufferSize = std::size_t{1} << 18;

// Fields 21 to 33 of every record of one file, composed from the record's
// layout: the fixed texts and the project calendar.
class RecordTail {
 public:
  // False when the formatter failed or the tail would not fit.
  bool Compose(const ProjectCalendar& calendar) {
    std::string text;
    for (std::size_t index = layout::kFirstTailField; index < layout::kSummaryRecordFields.size();
         ++index) {
      if (!layout::AppendField(text, layout::kSummaryRecordFields[index],
                               TailInteger(index, calendar), calendar.hrspda)) {
        return Refuse();
      }
    }
    if (text.size() > kLongestTail) {
      return Refuse();
    }
    std::memcpy(text_.data(), text.data(), text.size());
    length_ = text.size();
    return true;
  }

  [[nodiscard]] std::string_view Text() const { return {text_.data(), length_}; }

  // The integer a tail field writes: the calendar's, or 0.
  static std::int32_t TailInteger(std::size_t index, const ProjectCalendar& calendar) {
    if (index == layout::kDaypwkField) {
      return calendar.daypwk;
    }
    return index == layout::kShiftsField ? calendar.shifts : 0;
  }

 private:
  bool Refuse() {
    length_ = 0;
    return false;
  }

  std::array<char, kLongestTail> text_{};
  std::size_t length_ = 0;
};

// Text appended to a fixed buffer; what does not fit is refused, and the text
// is then no longer whole.
class RecordText {
 public:
  explicit RecordText(std::span<char> buffer) : buffer_(buffer) {}

  void Text(std::string_view text) {
    if (!Reserve(text.size())) {
      return;
    }
    std::memcpy(buffer_.data() + length_, text.data(), text.size());
    length_ += text.size();
  }

  [[nodiscard]] bool Whole() const { return whole_; }
  [[nodiscard]] std::size_t Length() const { return length_; }

  // The integer as "%<width>ld" writes it with `fill` ' ': right-aligned in
  // at least `width` characters, blank-filled, the sign before the first
  // digit; as "%0<width>ld" with `fill` '0': the sign first, then zeros, then
  // the digits. A value that fits its width, the common case, is written in
  // place from its last digit back; a wider one through the library's
  // conversion.
  void Number(std::int32_t value, std::size_t width, char fill) {
    const std::uint32_t magnitude =
        value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    const std::size_t sign = value < 0 ? 1U : 0U;
    if (width <= sign || width > kFillerWidth || magnitude >= kPowersOfTen[width - sign] ||
        !HasRoomFor(kFillerWidth)) {
      WideNumber(magnitude, sign, width, fill);
      return;
    }
    // The whole field is filled first, in one piece of fixed size (what lies
    // beyond the field is written over by what follows it), then the digits
    // take their place from the end.
    char* const start = buffer_.data() + length_;
    std::memcpy(start, fill == ' ' ? kBlanks.data() : kZeros.data(), kFillerWidth);
    char* digit = start + width;
    std::uint32_t rest = magnitude;
    for (; rest >= 100; rest /= 100) {  // two digits at a time
      const std::size_t pair = std::size_t{2} * (rest % 100);
      *--digit = kDigitPairs[pair + 1];
      *--digit = kDigitPairs[pair];
    }
    if (rest >= 10) {
      const std::size_t pair = std::size_t{2} * rest;
      *--digit = kDigitPairs[pair + 1];
      *--digit = kDigitPairs[pair];
    } else {
      *--digit = static_cast<char>('0' + rest);
    }
    // Before the digits: blanks and then the sign, or the sign and then zeros.
    if (sign != 0) {
      *(fill == ' ' ? digit - 1 : start) = '-';
    }
    length_ += width;
  }

 private:
  // The same for a value of more digits than its width leaves room for.
  void WideNumber(std::uint32_t magnitude, std::size_t sign, std::size_t width, char fill) {
    std::array<char, kLongestInteger> digits;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    const auto [end, error] =
        std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const auto count = static_cast<std::size_t>(end - digits.data());
    const std::size_t padding = width > count + sign ? width - count - sign : 0;
    if (error != std::errc{} || !Reserve(sign + padding + count)) {
      whole_ = false;
      return;
    }
    char* out = buffer_.data() + length_;
    if (fill == ' ') {
      out = std::fill_n(out, padding, ' ');
    }
    if (sign != 0) {
      *out++ = '-';
    }
    if (fill == '0') {
      out = std::fill_n(out, padding, '0');
    }
    std::memcpy(out, digits.data(), count);
    length_ += sign + padding + count;
  }

  // The two digits of every number from 00 to 99, one after the other.
  static constexpr std::string_view kDigitPairs =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

  // The widest field written in place, and its fillers.
  static constexpr std::size_t kFillerWidth = 9;
  static constexpr std::array<char, kFillerWidth> kBlanks{' ', ' ', ' ', ' ', ' ',
                                                          ' ', ' ', ' ', ' '};
  static constexpr std::array<char, kFillerWidth> kZeros{'0', '0', '0', '0', '0',
                                                         '0', '0', '0', '0'};

  // 10 to the power of the index: the first number of index + 1 digits.
  static constexpr std::array<std::uint32_t, kFillerWidth + 1> kPowersOfTen{
      1U, 10U, 100U, 1000U, 10000U, 100000U, 1000000U, 10000000U, 100000000U, 1000000000U};

  [[nodiscard]] bool HasRoomFor(std::size_t count) const {
    return whole_ && count <= buffer_.size() - length_;
  }

  bool Reserve(std::size_t count) {
    if (!whole_ || count > buffer_.size() - length_) {
      whole_ = false;
    }
    return whole_;
  }

  std::span<char> buffer_;
  std::size_t length_ = 0;
  bool whole_ = true;
};

// Field 5: the hours in tenths, a whole number rounded as the formatter's
// "%.0lf" rounds (to nearest, halves to even, on the exact binary value, which
// is what nearbyint does under the default rounding mode), held in 32 bits.
// The formatter writes no number for NaN and the infinities; reading that text
// back as an integer gives 0.
std::int32_t TenthsOfHours(double lhours) {
  const double tenths = lhours * 10.0;
  if (!std::isfinite(tenths)) {
    return 0;
  }
  return SaturatedInt32(std::nearbyint(tenths));
}

// The values of fields 1 to 20, at their fields' places (the place of the
// text field is not read).
std::array<std::int32_t, layout::kFirstTailField> HeadValues(const SummaryRow& row) {
  std::array<std::int32_t, layout::kFirstTailField> values{};
  values[layout::kActtypField] = row.acttyp;
  values[layout::kActsrtField] = row.actsrt;
  values[layout::kActcoaField] = row.actcoa;
  values[layout::kHoursField] = TenthsOfHours(row.lhours);
  // Fields 6 and 7: truncated toward zero, beyond the range the nearest
  // bound, NaN 0.
  values[layout::kMcostField] = SaturatedInt32(row.mcost);
  values[layout::kLcostField] = SaturatedInt32(row.lcost);
  values[layout::kNoitemField] = row.noitem;
  for (std::size_t k = 0; k < row.npct.size(); ++k) {
    values[layout::kFirstNpctField + k] = row.npct[k];
  }
  return values;
}

// Composes one record, without line end, at the start of `buffer`, field by
// field as the record's layout gives them; its length, or 0 when it would not
// fit.
std::size_t ComposeRecord(const SummaryRow& row, const RecordTail& tail, RecordBuffer& buffer) {
  const std::array<std::int32_t, layout::kFirstTailField> values = HeadValues(row);
  RecordText record(buffer);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const layout::Field& field = layout::kSummaryRecordFields[k];
    if (field.kind == layout::FieldKind::Text) {
      record.Text(field.text);
    } else {
      record.Number(values[k], field.width,
                    field.kind == layout::FieldKind::ZeroFilled ? '0' : ' ');
    }
  }
  record.Text(tail.Text());
  return record.Whole() ? record.Length() : 0;
}

// The summary file, written in binary so that every line ends in exactly the
// CR LF written. Remembers whether every write reached the file.
class SummaryOutput {
 public:
  SummaryOutput() = default;
  SummaryOutput(const SummaryOutput&) = delete;
  SummaryOutput& operator=(const SummaryOutput&) = delete;
  ~SummaryOutput() { Abandon(); }

  // Creates or empties the file in place (only a regular file, never through
  // another user's link). False when it cannot be opened.
  bool Open(const std::string& path) {
    file_ = platform::OpenFileInPlace(path);
    if (!file_) {
      return false;
    }
    buffer_ = std::make_unique<char[]>(kOutputBufferSize);
    if (std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kOutputBufferSize) != 0) {
      buffer_.reset();
    }
    return true;
  }

  void Write(const char* data, std::size_t size) {
    if (failed_ || std::fwrite(data, 1, size, file_.get()) != size) {
      failed_ = true;
      return;
    }
    ++records_;
    bytes_ += size;
  }

  void MarkFailed() { failed_ = true; }
  [[nodiscard]] bool Failed() const { return failed_; }
  // The records and bytes handed to the file so far.
  [[nodiscard]] std::size_t Records() const { return records_; }
  [[nodiscard]] std::size_t Bytes() const { return bytes_; }

  // Closes the file; true when every write and the close succeeded.
  bool Close() {
    const bool written = !failed_ && std::ferror(file_.get()) == 0;
    const bool closed = std::fclose(file_.release()) == 0;
    return written && closed;
  }

  // Closes the file when still open, whatever it holds.
  void Abandon() { file_.reset(); }

 private:
  std::unique_ptr<char[]> buffer_;  // the file's buffer; outlives the file
  platform::OutputStream file_;
  bool failed_ = false;
  std::size_t records_ = 0;
  std::size_t bytes_ = 0;
};

// The fields of the summary rows query, each found once in the open result
// by its name, in the order of the row's members, which is that of the
// summary table's columns: the integers first, then the reals. A field the
// result does not have takes an index it does not have either, which reads
// nothing.
class SummaryFields {
 public:
  explicit SummaryFields(CScheduleRecordset& recordset) {
    for (std::size_t i = 0; i < kIntegerFields; ++i) {
      integers_[i] = Index(recordset, i);
    }
    for (std::size_t i = 0; i < kRealFields; ++i) {
      reals_[i] = Index(recordset, kIntegerFields + i);
    }
  }

  // Reads the current row into `row`; a field that cannot be read keeps the
  // value it had for the previous row.
  void ReadRow(CScheduleRecordset& recordset, SummaryRow& row) const {
    const std::array<std::int32_t*, kIntegerFields> integers{
        &row.acttyp,  &row.actsrt,  &row.actcoa,   &row.noitem,  &row.npct[0], &row.npct[1],
        &row.npct[2], &row.npct[3], &row.npct[4],  &row.npct[5], &row.npct[6], &row.npct[7],
        &row.npct[8], &row.npct[9], &row.npct[10], &row.npct[11]};
    (void)recordset.GetFieldIntsAt(integers_, integers);
    const std::array<double*, kRealFields> reals{&row.lhours, &row.mcost, &row.lcost};
    (void)recordset.GetFieldDoublesAt(reals_, reals);
  }

 private:
  static constexpr std::size_t kIntegerFields = 16;
  static constexpr std::size_t kRealFields = 3;
  static_assert(kIntegerFields + kRealFields == kSummaryTableColumns.size());
  static constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max();

  // The index of the summary table's column `column` in the result.
  static std::size_t Index(CScheduleRecordset& recordset, std::size_t column) {
    return recordset.FieldIndex(std::string(kSummaryTableColumns[column])).value_or(kAbsent);
  }
  std::array<std::size_t, kIntegerFields> integers_{};
  std::array<std::size_t, kRealFields> reals_{};
};

// A record wider than its layout moves every later column, which the
// scheduler reads by position: the log names it and the values that widened it.
void LogWideRecord(platform::DiagnosticLog* log, std::size_t number, std::size_t length,
                   const SummaryRow& row, const ProjectCalendar& calendar) {
  if (!platform::Logging(log)) {
    return;
  }
  log->Event("summary record {} (acttyp {}, actsrt {}, actcoa {}): {} characters, not {}: {}",
             number, row.acttyp, row.actsrt, row.actcoa, length, layout::kSummaryRecordLength,
             DescribeWidening(WidenedFields(row, calendar)));
}

// Writes one record per SUMSPN row. 0 when the query could not be opened (the
// recordset has shown its report); otherwise 1 once the rows went to the
// output, which stops at its first failed write and remembers it.
int WriteSummaryRows(CScheduleDBHandler& handler, const ProjectCalendar& calendar,
                     SummaryOutput& output) {
  CScheduleRecordset recordset(handler.Database());
  // Read forward, a few rows at a time: memory stays that of the rows at
  // hand however large the summary. A failure to read the next rows raises
  // from MoveNext, and the summary ends with 0 as for any cursor failure.
  if (recordset.Open(StepName{"summary rows"}, SummaryRowsQuery(handler),
                     CursorType::ForwardOnly) == 0) {
    return 0;
  }
  // The count is not needed; the call leaves the cursor on the first row.
  (void)recordset.GetRecordCount();
  const SummaryFields fields(recordset);
  RecordTail tail;
  if (!tail.Compose(calendar)) {
    output.MarkFailed();  // the formatter failed: no record can be written
  }
  SummaryRow row;
  RecordBuffer record;  // filled per row
  while (!recordset.IsEOF() && !output.Failed()) {
    fields.ReadRow(recordset, row);
    const std::size_t length = ComposeRecord(row, tail, record);
    if (length == 0) {
      output.MarkFailed();  // the record would not fit its buffer: it cannot be written
      break;
    }
    if (length != layout::kSummaryRecordLength) {
      LogWideRecord(handler.Log(), output.Records() + 1, length, row, calendar);
    }
    std::memcpy(record.data() + length, kLineEnd, sizeof(kLineEnd) - 1);
    output.Write(record.data(), length + sizeof(kLineEnd) - 1);
    recordset.MoveNext();
  }
  recordset.Close();
  return 1;
}

// Runs one step that walks a cursor. A cursor failure closes the file, shows
// the error report for the step's query as the database layer shows its
// reports, and gives 0; the step's recordset is gone by then.
template <typename Step>
int RunCursorStep(const char* query, SummaryOutput& output, platform::DiagnosticLog* log,
                  Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const CScheduleError& error) {
    output.Abandon();
    ShowErrorReport(error, query, log);
    return 0;
  }
}

}  // namespace

std::string FormatSummaryRecord(const SummaryRow& row, const ProjectCalendar& calendar) {
  RecordTail tail;
  if (!tail.Compose(calendar)) {
    return {};
  }
  RecordBuffer record;
  return {record.data(), ComposeRecord(row, tail, record)};
}

std::vector<WidenedField> WidenedFields(const SummaryRow& row, const ProjectCalendar& calendar) {
  const std::array<std::int32_t, layout::kFirstTailField> head = HeadValues(row);
  std::vector<WidenedField> widened;
  for (std::size_t index = 0; index < layout::kSummaryRecordFields.size(); ++index) {
    const layout::Field& field = layout::kSummaryRecordFields[index];
    if (field.kind == layout::FieldKind::Text) {
      continue;
    }
    const std::int64_t integer =
        index < head.size() ? head[index] : RecordTail::TailInteger(index, calendar);
    std::string value;
    if (!layout::AppendField(value, layout::Field{field.name, 0, field.kind, {}}, integer,
                             calendar.hrspda)) {
      continue;
    }
    if (value.size() > field.width) {
      widened.push_back({field.name, value, value.size() - field.width});
    }
  }
  return widened;
}

std::string DescribeWidening(const std::vector<WidenedField>& widened) {
  std::string text;
  for (const WidenedField& field : widened) {
    text += fmt::format("{}{} {} ({} more character{})", text.empty() ? "" : ", ", field.name,
                        field.value, field.extra, field.extra == 1 ? "" : "s");
  }
  return text;
}

int WriteSummaryFile(CScheduleDBHandler& handler, TitleBuffer& titleBuffer, int generalFlag,
                     int modeFlag) {
  platform::DiagnosticLog* const log = handler.Log();
  const std::string path = platform::JoinPath(handler.ProjectDirectory(), kSummaryFileName);
  SummaryOutput output;
  if (!output.Open(path)) {
    ShowFileNotice(CouldNotOpenNotice(path), log);
    return 0;
  }
  if (platform::Logging(log)) {
    log->Event("summary file {}: created", path);
  }

  // The writer, not the run, reads the calendar, rebuilds SUMSPN and reads
  // the title: the file is created first, so that a project whose file
  // cannot be written has its summary table left as the last run made it.
  ProjectCalendar calendar{};
  if (RunCursorStep(ProjectCalendarQuery(handler), output, log,
                    [&] { return GetProjectCalendar(handler, calendar); }) == 0) {
    return 0;
  }
  if (platform::Logging(log)) {
    log->Event("project calendar: daypwk {}, shifts {}, hrspda {}", calendar.daypwk,
               calendar.shifts, calendar.hrspda);
  }
  if (BuildSummaryTable(handler, modeFlag) == 0 || ApplyGeneralSummary(handler, generalFlag) == 0) {
    return 0;
  }
  TitleBuffer title{};
  if (RunCursorStep(ProjectTitleQuery(handler), output, log,
                    [&] { return GetProjectTitle(handler, title); }) == 0) {
    return 0;
  }
  if (platform::Logging(log)) {
    log->Event("project title: \"{}\"", title.data());
  }
  titleBuffer = title;
  const platform::LogStopwatch stopwatch(log);
  if (RunCursorStep(SummaryRowsQuery(handler), output, log,
                    [&] { return WriteSummaryRows(handler, calendar, output); }) == 0) {
    return 0;
  }
  const bool written = output.Close();
  if (platform::Logging(log)) {
    log->Event("summary file {}: {} records, {} bytes {} in {:.3f} ms", path, output.Records(),
               output.Bytes(), written ? "written" : "handed to the file, which failed",
               stopwatch.Milliseconds());
  }
  if (!written) {
    ShowFileNotice(CouldNotWriteNotice(path), log);
    return 0;
  }
  return 1;
}

}  // namespace schedconv
