#include "db/ScheduleError.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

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
