// The database layer's failure: what the platform raised when a call failed.
// It travels as an exception only where the cursor and connection operations
// pass failures on; every other operation turns it into a 0 result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace schedconv::platform {
class DiagnosticLog;
}

namespace schedconv {

// Codes of failures raised by the layer itself rather than by the driver.
inline constexpr std::uint32_t kErrorInvalidPointer = 0x80004003U;   // no platform object
inline constexpr std::uint32_t kErrorOutOfMemory = 0x8007000EU;      // text conversion failed
inline constexpr std::uint32_t kErrorNoCurrentRecord = 0x800A0BCDU;  // moved past the end
inline constexpr std::uint32_t kErrorObjectClosed = 0x800A0E78U;     // recordset not open
inline constexpr std::uint32_t kErrorUnspecified = 0x80004005U;      // driver gave no diagnostics
inline constexpr std::uint32_t kErrorInvalidArgument = 0x80070057U;  // a text that does not fit
inline constexpr std::uint32_t kErrorTypeMismatch = 0x80020005U;     // decimal value not a number

struct CScheduleError {
  std::uint32_t code = 0;
  std::string message;                     // the message text for the code
  std::optional<std::string> source;       // component that attached error information
  std::optional<std::string> description;  // what that component said
};

// An error of the layer's own, carrying no error information: its message is
// the system's text for the code.
CScheduleError MakeOwnError(std::uint32_t code);

// The text less one trailing line break: a final line feed, and a carriage
// return before it.
std::string WithoutTrailingLineBreak(std::string text);

// The system's text for a code, with one trailing line break removed; when the
// system has none, "IDispatch error #%d" for 0x80040201..0x8004FFFF and
// "Unknown error 0x%0lX" otherwise.
std::string MessageForCode(std::uint32_t code);

// Report texts: 500 characters including the terminating zero.
inline constexpr std::size_t kReportCapacity = 500;
using ReportText = std::array<char, kReportCapacity>;

// Composes the five-part error report for `error` and the SQL text concerned
// (null when there is none) into `report`, cut at 499 characters.
void FormatErrorReport(const CScheduleError& error, ReportText& report, const char* sqlText);

// Shows a report as the database layer shows its reports: a notice without
// owner or caption, with an OK button only; written to the diagnostic log
// too when there is one.
void ShowErrorReport(const char* report, platform::DiagnosticLog* log);
// Composes the report for `error` and the SQL text concerned, and shows it.
void ShowErrorReport(const CScheduleError& error, const char* sqlText,
                     platform::DiagnosticLog* log);

}  // namespace schedconv
