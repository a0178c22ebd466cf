// The diagnostic log: what a run did, step by step, for the people who support
// a hand-off. It is off unless asked for by $SCHEDCONV_LOG or by the string
// value DiagnosticLog under HKEY_CURRENT_USER\Software\OrvikTech\Orvik Tolvex
// Products\ZQP, and then appends to that file, one line per event: the local
// time to the millisecond, the seconds since the log was opened, and the event.
//
// Each line reaches the file with one write as it happens, so a crash keeps
// everything before it. A log that cannot be opened or written shows one
// notice naming the file and the reason and is off from then on; it never
// changes what the run does.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/Platform.h"

namespace schedconv::platform {

// Where the log is asked for: the environment variable, else the string
// value below HKEY_CURRENT_USER.
inline constexpr const char* kLogVariable = "SCHEDCONV_LOG";
inline constexpr std::string_view kLogKey = "Software\\OrvikTech\\Orvik Tolvex Products\\ZQP";
inline constexpr std::string_view kLogValue = "DiagnosticLog";

class AppendOnlyFile;  // the platform's file, appended to line by line

class DiagnosticLog {
 public:
  using Clock = std::chrono::steady_clock;

  DiagnosticLog();  // off: every event is dropped at once
  DiagnosticLog(DiagnosticLog&& other) noexcept;
  DiagnosticLog& operator=(DiagnosticLog&& other) noexcept;
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;
  ~DiagnosticLog();

  // The log the settings ask for: $SCHEDCONV_LOG when set and not empty, else
  // the registry value; off when neither names a file.
  static DiagnosticLog FromSettings();
  // The log appending to `path`; off, after one notice, when it cannot be opened.
  static DiagnosticLog Open(const std::string& path);

  [[nodiscard]] bool On() const { return file_ != nullptr; }

  // One event: formatted only when the log is on. Nothing the log meets (a
  // full disk, memory running out) reaches the caller: the log says so once
  // and is off.
  template <typename... Args>
  void Event(fmt::format_string<Args...> format, Args&&... args) noexcept {
    if (!On()) {
      return;
    }
    try {
      Write(fmt::format(format, std::forward<Args>(args)...));
    } catch (const std::exception&) {
      GiveUp("there was no memory for the line");
    }
  }
  // One event as it stands; its line breaks become blanks, so it stays one line.
  void Write(std::string_view text) noexcept;

 private:
  // Turns the log off after a line could not be written, with one notice.
  void GiveUp(std::string_view reason) noexcept;

  std::unique_ptr<AppendOnlyFile> file_;
  std::string path_;
  Clock::time_point start_{};
};

// True when there is a log and it is on: the test before an event whose
// values cost something to compute.
inline bool Logging(const DiagnosticLog* log) { return log != nullptr && log->On(); }

// The time an operation takes, for the log. The clock is read only while the
// log is on, so that a run without it pays nothing.
class LogStopwatch {
 public:
  explicit LogStopwatch(const DiagnosticLog* log)
      : start_(Logging(log) ? DiagnosticLog::Clock::now() : DiagnosticLog::Clock::time_point{}) {}

  // Milliseconds since the start; read it only while the log is on.
  [[nodiscard]] double Milliseconds() const;

 private:
  DiagnosticLog::Clock::time_point start_;
};

// Shows a notice (ShowNotice), its caption and text first written to the log
// when there is one, so that the log holds every notice the user saw.
void ShowLoggedNotice(DiagnosticLog* log, std::string_view text, std::string_view caption,
                      NoticeStyle style, NoticeOwner owner);

// Where the settings ask for the log: $SCHEDCONV_LOG, else the registry value.
std::optional<std::string> DiagnosticLogPath();

// Milliseconds from `since` until now, for the durations the log shows.
double MillisecondsSince(DiagnosticLog::Clock::time_point since);

// The platform the program runs on, e.g. "Linux 6.1.0-18-amd64 x86_64".
std::string PlatformDescription();

// This process's id, which tells apart the sections of converters that
// append to one log at the same time.
long ProcessId();

}  // namespace schedconv::platform
