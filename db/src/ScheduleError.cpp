#include "db/ScheduleError.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "OdbcError.h"
#include "platform/DiagnosticLog.h"
#include "platform/Platform.h"

namespace schedconv {
namespace {

// Codes whose message names the IDispatch error number: the code less this base.
constexpr std::uint32_t kIDispatchErrorBase = 0x80040200U;
constexpr std::uint32_t kIDispatchErrorLast = 0x8004FFFFU;

std::string IDispatchErrorText(std::uint32_t code) {
  std::array<char, 32> text{};
  static_cast<void>(std::snprintf(text.data(), text.size(), "IDispatch error #%d",
                                  static_cast<int>(code - kIDispatchErrorBase)));
  return text.data();
}

std::string UnknownErrorText(std::uint32_t code) {
  std::array<char, 32> text{};
  static_cast<void>(std::snprintf(text.data(), text.size(), "Unknown error 0x%0lX",
                                  static_cast<unsigned long>(code)));
  return text.data();
}

// A diagnostic message names the components it passed through in brackets
// before its text: vendor, component, and for a data source's own message the
// data source ("[FreeTDS][SQL Server]Invalid object name 'J'."). At most this
// many lead a message.
constexpr std::size_t kMostComponentTags = 3;

// The component tags that lead a diagnostic message, and the message after
// them less the blank that may separate the two. A bracket followed by a
// period is a qualified name of the message ("[dbo].[G] is not ..."), not a
// component.
std::pair<std::string_view, std::string_view> SplitComponentTags(std::string_view message) {
  std::size_t end = 0;
  for (std::size_t tags = 0; tags < kMostComponentTags; ++tags) {
    if (end >= message.size() || message[end] != '[') {
      break;
    }
    const std::size_t close = message.find(']', end);
    if (close == std::string_view::npos ||
        message.substr(end + 1, close - end - 1).find('[') != std::string_view::npos) {
      break;
    }
    if (close + 1 < message.size() && message[close + 1] == '.') {
      break;
    }
    end = close + 1;
  }
  std::string_view text = message.substr(end);
  if (end > 0 && text.starts_with(' ')) {
    text.remove_prefix(1);
  }
  return {message.substr(0, end), text};
}

// An informational record: SQLSTATE class 01, a warning.
bool IsWarning(const odbc::DiagnosticRecord& record) { return record.sqlState.starts_with("01"); }

const char* TextOrNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : "(null)";
}

}  // namespace

std::string WithoutTrailingLineBreak(std::string text) {
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
  }
  return text;
}

std::string MessageForCode(std::uint32_t code) {
  if (std::optional<std::string> text = platform::SystemMessageForCode(code)) {
    return WithoutTrailingLineBreak(std::move(*text));
  }
  if (code > kIDispatchErrorBase && code <= kIDispatchErrorLast) {
    return IDispatchErrorText(code);
  }
  return UnknownErrorText(code);
}

CScheduleError MakeOwnError(std::uint32_t code) {
  return CScheduleError{code, MessageForCode(code), std::nullopt, std::nullopt};
}

CScheduleError ErrorFromDiagnostics(const std::vector<odbc::DiagnosticRecord>& records) {
  if (records.empty()) {
    return MakeOwnError(kErrorUnspecified);
  }
  // The first error record, as the failure it reports; informational records
  // around it say nothing about the failure.
  const auto firstError = std::find_if_not(records.begin(), records.end(), IsWarning);
  const odbc::DiagnosticRecord& reported =
      firstError != records.end() ? *firstError : records.front();
  const auto [tags, text] = SplitComponentTags(reported.message);
  CScheduleError error;
  error.code = static_cast<std::uint32_t>(reported.nativeError);
  error.message = reported.sqlState;
  if (!tags.empty()) {
    error.source = std::string(tags);
  }
  error.description = std::string(text);
  return error;
}

void FormatErrorReport(const CScheduleError& error, ReportText& report, const char* sqlText) {
  // Each part's format begins with "%s", the report built so far; two working
  // texts take turns so that no part reads the text it writes. snprintf cuts
  // every step at the capacity and always terminates.
  ReportText even{};
  ReportText odd{};
  int written = std::snprintf(even.data(), even.size(), "Error:\n");
  written = std::min(written, std::snprintf(odd.data(), odd.size(), "%sCode = %08lx\n", even.data(),
                                            static_cast<unsigned long>(error.code)));
  written = std::min(written, std::snprintf(even.data(), even.size(), "%sCode meaning = %s\n",
                                            odd.data(), error.message.c_str()));
  written = std::min(written, std::snprintf(odd.data(), odd.size(), "%sSource = %s\n", even.data(),
                                            TextOrNull(error.source)));
  report.fill('\0');
  written = std::min(
      written,
      std::snprintf(report.data(), report.size(), "%sDescription = %s\n\nQuery:%s", odd.data(),
                    TextOrNull(error.description), sqlText != nullptr ? sqlText : "(null)"));
  if (written < 0) {
    report.fill('\0');  // a text the runtime could not format: no report rather than a part
  }
}

void ShowErrorReport(const char* report, platform::DiagnosticLog* log) {
  platform::ShowLoggedNotice(log, report, "", platform::NoticeStyle::Plain,
                             platform::NoticeOwner::None);
}

void ShowErrorReport(const CScheduleError& error, const char* sqlText,
                     platform::DiagnosticLog* log) {
  ReportText report{};
  FormatErrorReport(error, report, sqlText);
  ShowErrorReport(report.data(), log);
}

}  // namespace schedconv
