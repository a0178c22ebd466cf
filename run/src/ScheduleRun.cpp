#include "run/ScheduleRun.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include "db/CScheduleDBHandler.h"
#include "handoff/HeaderFile.h"
#include "handoff/Launch.h"
#include "handoff/Notices.h"
#include "handoff/SummaryFile.h"
#include "platform/Platform.h"
#include "run/AreaSelection.h"
#include "run/CommandLine.h"
#include "run/DatabaseIdentity.h"
#include "settings/ScheduleSettings.h"
#include "summary/AreaFlags.h"

namespace schedconv {
namespace {

constexpr const char* kProductCode = "ZQP";
constexpr const char* kInstallDirKey = "SourceDir";
constexpr std::size_t kInstallDirCapacity = 260;
constexpr std::size_t kSettingsCapacity = 5999;  // a 6000-byte text with its zero
constexpr std::size_t kBaseNameLength = 4;
// A text editor may save the settings file with a UTF-8 byte order mark.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// One hand-off of a project at a time: the lock file in the project
// directory (its path fits wherever the settings file's does), and how long
// a second request waits for the first to finish.
constexpr std::string_view kLockFileName = "handoff.lck";
constexpr std::chrono::seconds kLockWait{60};

// What the run keeps for its own duration. The project lock comes first, so
// that it is released last, after the database handler has closed the
// connection.
struct RunState {
  platform::ExclusiveFileLock projectLock;
  ScheduleSettings settings;
  std::string settingsText;
  std::string baseName;
  std::string summaryPath;      // <project>/Reports.sum
  std::string summaryCopyPath;  // <project>/<base>.sum
  DatabaseIdentity identity;
  bool attached = false;  // the connection attached the database file
};

// A path the run builds must fit its 260-byte area; a longer one ends the
// run with a notice rather than being cut.
bool PathFits(const std::string& what, const std::string& path) {
  if (path.size() <= platform::kMaxPathLength) {
    return true;
  }
  ShowRunNotice("The " + what + " path is longer than 259 characters (" +
                std::to_string(path.size()) + "): " + path);
  return false;
}

// "%4s": the first word of the settings text, at most four characters.
std::string FirstWord(std::string_view text) {
  return FirstSettingsWord(text).substr(0, kBaseNameLength);
}

// The settings file's head (nothing of it when `capacity` is 0), or nothing
// after the run's message.
std::optional<std::string> ReadSettingsFile(const std::string& path, std::size_t capacity) {
  platform::FileHead head = platform::ReadFileHead(path, capacity);
  if (head.cause != platform::kFileCauseNone) {
    std::array<char, 360> message{};
    (void)std::snprintf(message.data(), message.size(),
                        "OnNewSchedule-Could not open: %s\nError:%d", path.c_str(), head.cause);
    ShowRunNotice(message.data());
    return std::nullopt;
  }
  return std::move(head.content);
}

// The settings text: the file's first 5999 bytes after a byte order mark,
// up to a zero byte, as the settings are a zero-terminated text.
std::optional<std::string> ReadSettingsText(const std::string& path) {
  std::optional<std::string> content = ReadSettingsFile(path, kUtf8Mark.size() + kSettingsCapacity);
  if (!content) {
    return std::nullopt;
  }
  std::string_view text = *content;
  if (text.starts_with(kUtf8Mark)) {
    text.remove_prefix(kUtf8Mark.size());
  }
  text = text.substr(0, kSettingsCapacity);
  return std::string(text.substr(0, text.find('\0')));
}

// Takes the project's lock, waiting for another hand-off of the project to
// finish. False, after the notice, when it was still running at the end of
// the wait. When no lock can be had at all (a directory that may not be
// written, a file system without locks) the run goes on as it always did:
// where no lock file can be created, no hand-off file can be replaced either.
bool LockProject(const std::string& projectDirectory, platform::ExclusiveFileLock& lock) {
  const std::string path = platform::JoinPath(projectDirectory, kLockFileName);
  if (lock.Acquire(path, kLockWait) != platform::ExclusiveFileLock::Result::TimedOut) {
    return true;
  }
  ShowRunNotice("Another hand-off of this project is still running (" + projectDirectory +
                "). This request waited " + std::to_string(kLockWait.count()) +
                " seconds for it and changed nothing; start it again once the other has "
                "finished.");
  return false;
}

std::optional<std::string> InstallDirectory() {
  std::array<char, kInstallDirCapacity> directory{};
  if (platform::TvRegGetInstallDir(kInstallDirKey, directory.data(), directory.size()) == 0) {
    ShowRunNotice("TvRegGetInstallDir() function failed for SourceDir.");
    return std::nullopt;
  }
  return std::string(directory.data());
}

// The file-name part of a path less its extension.
std::string BaseNamePart(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  std::string part = separator == std::string::npos ? path : path.substr(separator + 1);
  const std::size_t period = part.rfind('.');
  if (period != std::string::npos) {
    part.erase(period);
  }
  return part;
}

bool BaseNameIsValid(const std::string& targetPath) {
  const std::string part = BaseNamePart(targetPath);
  if (part.size() == kBaseNameLength) {
    return true;
  }
  std::string message = "Project base (root) name in P3 ";
  message += "must be exactly 4 char \n\n";
  message += "Your Project base (root) name is ";
  message += "'" + part + "'";
  platform::ShowNotice(message, kRunCaption, platform::NoticeStyle::Plain,
                       platform::NoticeOwner::None);
  return false;
}

// A run that ends on a failed statement shows the kept report once, since
// nothing else would tell the user why the scheduler did not start.
void ShowKeptReport(CScheduleDBHandler& handler) {
  CScheduleDatabase& database = handler.Database();
  if (!database.HasUnshownReport()) {
    return;
  }
  ShowErrorReport(database.ReportText());
  database.MarkReportShown();
}

void CopySummary(const RunState& state) {
  if (!platform::CopyFileReplacing(state.summaryPath, state.summaryCopyPath)) {
    ShowFileNotice("Could not copy " + state.summaryPath + " to " + state.summaryCopyPath);
  }
}

// The connection is closed before the scheduler starts; a platform failure
// while closing is reported and the hand-off goes on, its files being complete.
void CloseConnection(CScheduleDBHandler& handler) {
  try {
    handler.CloseDatabase();
  } catch (const CScheduleError& error) {
    ShowErrorReport(error, nullptr);
  }
}

// Steps from the open connection to the launch.
int RunOnDatabase(ScheduleRun& run, CScheduleDBHandler& handler, RunState& state) {
  ScheduleSettings& settings = state.settings;
  settings.modeFlag = run.modeFlag;
  settings.ParseSettings(state.settingsText, Today());

  if (ResetAreaFlags(handler, 0) == 0) {
    ShowKeptReport(handler);
    return 0;
  }
  if (FlagSelectedAreas(handler, ReadAreaSelection(run.ProjectDirectory()), 1) == 0) {
    ShowKeptReport(handler);
    return 0;
  }
  run.calendarRecord = settings.calendarRecord;

  if (!BaseNameIsValid(run.targetPath)) {
    return 0;
  }
  TitleBuffer titleBuffer{};
  if (WriteSummaryFile(handler, titleBuffer, settings.generalFlag, run.modeFlag) == 0) {
    ShowKeptReport(handler);
    return 0;
  }
  run.targetPath = platform::JoinPath(run.ProjectDirectory(), state.baseName);
  run.WriteHeaderFile(titleBuffer, run.targetPath + ".ZUN");
  CopySummary(state);
  if (state.attached) {
    handler.DetachDatabase(state.identity.databaseName);
  }
  CloseConnection(handler);
  // The next hand-off of the project need not wait for this scheduler.
  state.projectLock.Release();
  run.LaunchScheduler();
  return 1;
}

}  // namespace

int ScheduleRun::WriteHeaderFile(const TitleBuffer& titleBuffer, const std::string& path) const {
  return schedconv::WriteHeaderFile(titleBuffer.data(), calendarRecord, path);
}

int ScheduleRun::LaunchScheduler() const {
  LaunchCommand("span", targetPath);
  return 1;
}

int OnNewSchedule(ScheduleRun& run) {
  RunState state;
  platform::TvRegInitializeProduct(kProductCode, 0);

  const std::string settingsPath = platform::JoinPath(run.ProjectDirectory(), "sch0000.tmp");
  if (!PathFits("settings file", settingsPath)) {
    return 0;
  }
  // The project is locked only once its settings file is known to open, so
  // that a request that cannot start leaves no lock file anywhere; the
  // settings are read under the lock.
  if (!ReadSettingsFile(settingsPath, 0) ||
      !LockProject(run.ProjectDirectory(), state.projectLock)) {
    return 0;
  }
  std::optional<std::string> settingsText = ReadSettingsText(settingsPath);
  if (!settingsText) {
    return 0;
  }
  state.settingsText = std::move(*settingsText);
  state.baseName = FirstWord(state.settingsText);
  const std::optional<std::string> installDirectory = InstallDirectory();
  if (!installDirectory) {
    return 0;
  }

  run.targetPath = platform::JoinPath(*installDirectory, state.baseName);
  state.summaryPath = platform::JoinPath(run.ProjectDirectory(), "Reports") + ".sum";
  state.summaryCopyPath = platform::JoinPath(run.ProjectDirectory(), state.baseName) + ".sum";
  if (!PathFits("summary file", state.summaryPath) ||
      !PathFits("summary copy", state.summaryCopyPath)) {
    return 0;
  }

  state.identity = DeriveDatabaseName(run.ProjectDirectory());
  CScheduleDBHandler handler;
  handler.SetProjectDirectory(run.ProjectDirectory());

  const ConnectResult connection =
      ConnectProjectDatabase(handler, ReadServerName(), state.identity.databaseName,
                             state.identity.longProjectDirectory, run.ProjectDirectory());
  if (connection == ConnectResult::Failed) {
    ShowRunNotice("Failed to open database connection");
    return 0;
  }
  state.attached = connection == ConnectResult::OpenedByAttaching;
  return RunOnDatabase(run, handler, state);
}

ScheduleDate Today() {
  const platform::LocalDate today = platform::Today();
  return ScheduleDate{today.day, today.month, today.year};
}

int StartScheduleRun(ScheduleRun& run, std::int32_t mode) {
  if (mode != 0 && mode != 1) {
    return 0;
  }
  run.modeFlag = mode == 0 ? 1 : 0;
  return OnNewSchedule(run);
}

int RunEntry(std::string_view argumentText) {
  const CommandLine line = ParseArgumentText(argumentText);
  if (line.mode != 0 && line.mode != 1) {
    return 0;
  }
  if (!line.problem.empty()) {
    ShowRunNotice(line.problem);
    return 0;
  }
  ScheduleRun run(line.projectDirectory);
  StartScheduleRun(run, line.mode);
  return 0;
}

}  // namespace schedconv
