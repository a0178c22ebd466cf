#include "platform/DiagnosticLog.h"

#include <algorithm>
#include <cstdlib>

#include "AppendOnlyFile.h"
#include "platform/Platform.h"

namespace schedconv::platform {
namespace {

constexpr const char* kLogVariable = "SCHEDCONV_LOG";
constexpr std::string_view kLogKey = "Software\\OrvikTech\\Orvik Tolvex Products\\ZQP";
constexpr std::string_view kLogValue = "DiagnosticLog";
constexpr std::size_t kLogPathCapacity = 1024;
// The caption of the notice about a log that cannot be used: the program's own.
constexpr std::string_view kCaption = "schedconv";

#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

void ShowLogNotice(const std::string& what, const std::string& path, const std::string& reason) {
  ShowNotice("Could not " + what + " the diagnostic log " + path + ": " + reason +
                 ". The hand-off goes on without it.",
             kCaption, NoticeStyle::Error, NoticeOwner::None);
}

}  // namespace

DiagnosticLog::DiagnosticLog() = default;
DiagnosticLog::DiagnosticLog(DiagnosticLog&& other) noexcept = default;
DiagnosticLog& DiagnosticLog::operator=(DiagnosticLog&& other) noexcept = default;
DiagnosticLog::~DiagnosticLog() = default;

std::optional<std::string> DiagnosticLogPath() {
  const char* variable = std::getenv(kLogVariable);  // NOLINT(concurrency-mt-unsafe): one thread
  if (variable != nullptr && *variable != '\0') {
    return std::string(variable);
  }
  std::optional<std::string> value = ReadUserRegistryString(kLogKey, kLogValue, kLogPathCapacity);
  if (value && value->empty()) {
    return std::nullopt;
  }
  return value;
}

DiagnosticLog DiagnosticLog::FromSettings() {
  const std::optional<std::string> path = DiagnosticLogPath();
  return path ? Open(*path) : DiagnosticLog{};
}

DiagnosticLog DiagnosticLog::Open(const std::string& path) {
  DiagnosticLog log;
  std::string reason;
  log.file_ = AppendOnlyFile::Open(path, reason);
  if (!log.file_) {
    ShowLogNotice("open", path, reason);
    return log;
  }
  log.path_ = path;
  log.start_ = Clock::now();
  return log;
}

void DiagnosticLog::Write(std::string_view text) {
  if (!On()) {
    return;
  }
  const double seconds = MillisecondsSince(start_) / 1000.0;
  std::string line = fmt::format("{} +{:.3f} {}", LocalTimestamp(), seconds, text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  line.append(kLineEnd);
  std::string reason;
  if (!file_->Append(line, reason)) {
    file_.reset();  // off from here on: one notice, and the run goes on
    ShowLogNotice("write", path_, reason);
  }
}

double MillisecondsSince(DiagnosticLog::Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(DiagnosticLog::Clock::now() - since).count();
}

}  // namespace schedconv::platform
