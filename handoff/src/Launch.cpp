#include "handoff/Launch.h"

#include <array>

#include "handoff/Notices.h"
#include "platform/DiagnosticLog.h"

namespace schedconv {
namespace {

constexpr std::string_view kSchedulerCommand = "span";
constexpr const char* kInstallDirKey = "SourceDir";
constexpr std::size_t kInstallDirCapacity = 260;

}  // namespace

int LaunchCommand(const std::string& commandName, const std::string& argumentText,
                  platform::DiagnosticLog* log) {
  if (commandName != kSchedulerCommand) {
    return 0;
  }
  std::array<char, kInstallDirCapacity> installDirectory{};
  if (platform::TvRegGetInstallDir(kInstallDirKey, installDirectory.data(),
                                   installDirectory.size()) == 0) {
    ShowRunNotice("TvRegGetInstallDir() function failed for SourceDir.", log);
  }
  const std::string program =
      platform::JoinPath(installDirectory.data(), platform::kSchedulerProgram);
  if (platform::Logging(log)) {
    log->Event("scheduler {}, argument {}: starting", program, argumentText);
  }
  const platform::LogStopwatch stopwatch(log);
  const platform::LaunchOutcome outcome = platform::LaunchProcessWait(program, argumentText);
  if (platform::Logging(log)) {
    if (!outcome.started) {
      log->Event("scheduler: not started: {}", outcome.reason);
    } else if (!outcome.reason.empty()) {
      log->Event("scheduler: started; waiting for its end failed after {:.3f} ms: {}",
                 stopwatch.Milliseconds(), outcome.reason);
    } else {
      log->Event("scheduler: ended with exit status {} after {:.3f} ms", outcome.exitCode,
                 stopwatch.Milliseconds());
    }
  }
  if (!outcome.started) {
    ShowRunNotice("Could not start the scheduler " + program + ": " + outcome.reason, log);
  }
  return 1;
}

}  // namespace schedconv
