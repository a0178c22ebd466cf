/*
 * Finds the scheduler's directory, starts the program there and blocks until the launch call
 * returns. LaunchCommand drives this: it joins directory and program name, passes the argument on
 * and logs the outcome. A failed lookup or start is also shown to the user, and neither changes
 * the return value.
 */
#include "handoff/Launch.h"

#include <array>

#include "handoff/Notices.h"
#include "platform/DiagnosticLog.h"

namespace schedconv {
namespace {

constexpr std::string_view kSchedulerCommand = "span";

}  // namespace

std::optional<InstallDirectory> LookUpInstallDirectory() {
  std::array<char, kInstallDirCapacity> directory{};
  InstallDirectory found;
  if (platform::TvRegGetInstallDir(kInstallDirKey, directory.data(), directory.size(),
                                   &found.view) == 0) {
    return std::nullopt;
  }
  // Copies up to the first zero, so the path does not carry the unused rest of the 260-byte
  // buffer.
  found.path = directory.data();
  return found;
}

std::string InstallDirProblemText() {
  return platform::InstallDirProblem(
      kInstallDirKey, kInstallDirCapacity,
      std::string(kInstallDirMeaning) + " " + std::string(platform::kSchedulerProgram));
}

std::string InstallDirNoticeText() {
  std::string text(kInstallDirNotice);
  const std::string problem = InstallDirProblemText();
  if (!problem.empty()) {
    text.append("\n").append(problem);
  }
  return text;
}

int LaunchCommand(const std::string& commandName, const std::string& argumentText,
                  platform::DiagnosticLog* log) {
  // The match is exact: "SPAN" gives 0 before any lookup or notice.
  if (commandName != kSchedulerCommand) {
    return 0;
  }
  // The launch is given only the command and its argument, so it finds the
  // scheduler's directory itself; a failed lookup is told and the start is
  // still tried with the empty directory it left, whose failure is told next.
  const std::optional<InstallDirectory> installDirectory = LookUpInstallDirectory();
  if (!installDirectory) {
    ShowRunNotice(InstallDirNoticeText(), log);
  }
  const std::string program = platform::JoinPath(
      installDirectory ? installDirectory->path : std::string{}, platform::kSchedulerProgram);
  if (platform::Logging(log)) {
    log->Event("scheduler {}, argument {}: starting", program, argumentText);
  }
  // Constructed after the starting event is logged, so the time covers the launch and the wait but
  // not that entry.
  const platform::LogStopwatch stopwatch(log);
  const platform::LaunchOutcome outcome = platform::LaunchProcessWait(program, argumentText);
  if (platform::Logging(log)) {
    // A reason on a started program means that the wait failed; the exit status is then left out,
    // and this case reaches the log only, with no notice.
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
