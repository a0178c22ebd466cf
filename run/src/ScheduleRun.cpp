#include "run/ScheduleRun.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

#include "db/CScheduleDBHandler.h"
#include "handoff/HeaderFile.h"
#include "handoff/Launch.h"
#include "handoff/Notices.h"
#include "handoff/SummaryFile.h"
#include "platform/DiagnosticLog.h"
#include "platform/Platform.h"
#include "run/AreaSelection.h"
#include "run/CommandLine.h"
#include "run/DatabaseIdentity.h"
#include "run/ProgramInformation.h"
#include "run/ProjectFiles.h"
#include "settings/ScheduleSettings.h"
#include "summary/AreaFlags.h"
#include "summary/StatementForm.h"
#include "summary/SummaryTable.h"

namespace schedconv {
namespace {

// One hand-off of a project at a time: how long a second request waits for
// the first to finish. The lock file's path fits wherever the settings
// file's does.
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
bool PathFits(const std::string& what, const std::string& path, platform::DiagnosticLog& log) {
  if (path.size() <= platform::kMaxPathLength) {
    return true;
  }
  ShowRunNotice("The " + what + " path is longer than 259 characters (" +
                    std::to_string(path.size()) + "): " + path,
                &log);
  return false;
}

// The settings file's head (nothing of it when `capacity` is 0), or nothing
// after the run's message.
std::optional<std::string> ReadSettingsFile(const std::string& path, std::size_t capacity,
                                            platform::DiagnosticLog& log) {
  platform::FileHead head = platform::ReadFileHead(path, capacity, platform::Links::OwnOnly);
  if (head.cause != platform::kFileCauseNone) {
    std::array<char, 360> message{};
    (void)std::snprintf(message.data(), message.size(),
                        "OnNewSchedule-Could not open: %s\nError:%d", path.c_str(), head.cause);
    ShowRunNotice(message.data(), &log);
    return std::nullopt;
  }
  return std::move(head.content);
}

// The settings text of the file (see SettingsText).
std::optional<std::string> ReadSettingsText(const std::string& path, platform::DiagnosticLog& log) {
  std::optional<std::string> content = ReadSettingsFile(path, kSettingsFileHead, log);
  if (!content) {
    return std::nullopt;
  }
  return std::string(SettingsText(*content));
}

// Takes the project's lock, waiting for another hand-off of the project to
// finish. False, after the notice, when it was still running at the end of
// the wait, or when the lock file is there but cannot be opened or locked:
// going on then could replace the hand-off files under another converter.
// When no lock file can be made at all (a folder that may not be written)
// the run goes on as it always did: no hand-off file can be replaced there
// either.
bool LockProject(const std::string& projectDirectory, platform::ExclusiveFileLock& lock,
                 platform::DiagnosticLog& log) {
  using Result = platform::ExclusiveFileLock::Result;
  const std::string path = LockFilePath(projectDirectory);
  const platform::LogStopwatch stopwatch(&log);
  Result result = lock.Acquire(path, std::chrono::milliseconds::zero());
  if (result == Result::TimedOut) {
    log.Event("project lock {}: held by another hand-off; waiting up to {} seconds", path,
              kLockWait.count());
    result = lock.Acquire(path, kLockWait);
  }
  if (log.On()) {
    switch (result) {
      case Result::Acquired:
        log.Event("project lock {}: taken in {:.3f} ms", path, stopwatch.Milliseconds());
        break;
      case Result::Unavailable:
        log.Event("project lock {}: cannot be made here; the run goes on without it", path);
        break;
      case Result::Unusable:
        log.Event("project lock {}: cannot be used: {}", path, lock.Problem());
        break;
      case Result::TimedOut:
        log.Event("project lock {}: still held by another hand-off after {:.3f} ms", path,
                  stopwatch.Milliseconds());
        break;
    }
  }
  switch (result) {
    case Result::Acquired:
    case Result::Unavailable:
      return true;
    case Result::Unusable:
      ShowRunNotice(LockFileUnusableNotice(path, lock.Problem()), &log);
      return false;
    case Result::TimedOut:
      break;
  }
  ShowRunNotice("Another hand-off of this project is still running (" + projectDirectory +
                    "). This request waited " + std::to_string(kLockWait.count()) +
                    " seconds for it and changed nothing; start it again once the other has "
                    "finished.",
                &log);
  return false;
}

std::optional<std::string> InstallDirectory(platform::DiagnosticLog& log) {
  std::optional<schedconv::InstallDirectory> directory = LookUpInstallDirectory();
  if (!directory) {
    ShowRunNotice(InstallDirNoticeText(), &log);
    return std::nullopt;
  }
  log.Event("installation directory {} ({}, from {} of HKEY_LOCAL_MACHINE)", directory->path,
            kInstallDirKey, platform::RegistryViewText(directory->view));
  return std::move(directory->path);
}

bool BaseNameIsValid(const std::string& targetPath, platform::DiagnosticLog& log) {
  const std::string part = BaseNamePart(targetPath);
  if (BaseNamePartIsValid(part)) {
    return true;
  }
  std::string message = "Project base (root) name in P3 ";
  message += "must be exactly 4 char \n\n";
  message += "Your Project base (root) name is ";
  message += "'" + part + "'";
  ShowPlainRunNotice(message, &log);
  return false;
}

// A run that ends on a failed statement shows the kept report once, since
// nothing else would tell the user why the scheduler did not start. The log
// says beside it what the report of the embedded database comes to: its
// words ("attempt to write a readonly database") name the file where the
// folder is what may not be written.
void ShowKeptReport(CScheduleDBHandler& handler, const std::string& projectDirectory) {
  CScheduleDatabase& database = handler.Database();
  if (!database.HasUnshownReport()) {
    return;
  }
  if (platform::Logging(handler.Log()) && database.LastEmbeddedProblem() != EmbeddedProblem::None) {
    handler.Log()->Event(
        "database: the statement failed because {}",
        EmbeddedProblemText(database.LastEmbeddedProblem(),
                            platform::JoinPath(projectDirectory, kEmbeddedDatabaseFile)));
  }
  ShowErrorReport(database.ReportText(), handler.Log());
  database.MarkReportShown();
}

void CopySummary(const RunState& state, platform::DiagnosticLog& log) {
  if (!platform::CopyFileReplacing(state.summaryPath, state.summaryCopyPath)) {
    ShowFileNotice(CouldNotCopyNotice(state.summaryPath, state.summaryCopyPath), &log);
    return;
  }
  log.Event("copy of {} to {}: made", state.summaryPath, state.summaryCopyPath);
}

// The connection is closed before the scheduler starts; a platform failure
// while closing is reported and the hand-off goes on, its files being complete.
void CloseConnection(CScheduleDBHandler& handler, platform::DiagnosticLog& log) {
  const platform::LogStopwatch stopwatch(&log);
  try {
    handler.CloseDatabase();
  } catch (const CScheduleError& error) {
    log.Event("close: the connection refused to close");
    ShowErrorReport(error, nullptr, &log);
    return;
  }
  if (log.On()) {
    log.Event("close: the connection closed in {:.3f} ms", stopwatch.Milliseconds());
  }
}

// The settings as the run took them, for the log.
void LogSettings(const RunState& state, platform::DiagnosticLog& log) {
  if (!log.On()) {
    return;
  }
  const ScheduleSettings& settings = state.settings;
  constexpr std::size_t kDetailLevelField = 2;
  const std::string detailLevel = ReadSettingsFields(state.settingsText)[kDetailLevelField].text;
  log.Event(
      "settings: base name {}, detail level {} (general summary {}), week starts {}, {} "
      "workdays, calendar record \"{}\"",
      state.baseName, detailLevel.empty() ? "Detail (empty field)" : detailLevel,
      settings.generalFlag == 1 ? "on" : "off", settings.weekStartDay, settings.workdaysPerWeek,
      settings.calendarRecord);
}

void LogAreaCodes(const std::vector<std::string>& areaCodes, const ScheduleRun& run) {
  platform::DiagnosticLog& log = run.Log();
  if (!log.On()) {
    return;
  }
  const std::string path = AreaFilePath(run.ProjectDirectory());
  if (areaCodes.size() == 1 && areaCodes.front() == kNoAreaSelected) {
    log.Event("areas from {}: the single code {}, no area selected", path, kNoAreaSelected);
    return;
  }
  std::string codes;
  for (const std::string& code : areaCodes) {
    codes.append(codes.empty() ? "'" : ", '").append(code).push_back('\'');
  }
  log.Event("areas from {}: {} selected: {}", path, areaCodes.size(), codes);
}

// The connection the run got, and the forms of the statements it takes.
void LogConnection(ConnectResult connection, const CScheduleDBHandler& handler,
                   platform::DiagnosticLog& log) {
  if (!log.On()) {
    return;
  }
  log.Event(
      "database opened {}; the area flags take the {} form, floating values are read {}",
      connection == ConnectResult::OpenedByAttaching ? "by attaching its file"
                                                     : "without attaching a file",
      StatementFormOf(handler) == StatementForm::Sqlite ? "SQLite" : "SQL Server",
      handler.Database().CarriesRealsExactly() ? "as they are" : "as the text of all their digits");
}

// Steps from the open connection to the launch.
int RunOnDatabase(ScheduleRun& run, CScheduleDBHandler& handler, RunState& state) {
  platform::DiagnosticLog& log = run.Log();
  ScheduleSettings& settings = state.settings;
  settings.modeFlag = run.modeFlag;
  settings.ParseSettings(state.settingsText, Today());
  LogSettings(state, log);

  if (ResetAreaFlags(handler, 0) == 0) {
    ShowKeptReport(handler, run.ProjectDirectory());
    return 0;
  }
  const std::vector<std::string> areaCodes = ReadAreaSelection(run.ProjectDirectory());
  LogAreaCodes(areaCodes, run);
  if (FlagSelectedAreas(handler, areaCodes, 1) == 0) {
    ShowKeptReport(handler, run.ProjectDirectory());
    return 0;
  }
  run.calendarRecord = settings.calendarRecord;

  // The name is checked only now, after the area flags, in the converter's
  // order of old: a run stopped by the name leaves this selection flagged in G.
  // The check reads the installation-directory form of targetPath, which
  // ends in the same base name as the project form the scheduler gets.
  if (!BaseNameIsValid(run.targetPath, log)) {
    return 0;
  }
  TitleBuffer titleBuffer{};
  if (WriteSummaryFile(handler, titleBuffer, settings.generalFlag, run.modeFlag) == 0) {
    ShowKeptReport(handler, run.ProjectDirectory());
    return 0;
  }
  // From here on targetPath is the scheduler's argument: the project
  // directory and the base name, where the hand-off files are.
  run.targetPath = TargetPath(run.ProjectDirectory(), state.baseName);
  // The result is not consulted: the writer has shown its notice, and the
  // summary and its copy are still handed over and the scheduler started.
  run.WriteHeaderFile(titleBuffer, HeaderFilePath(run.targetPath));
  CopySummary(state, log);
  if (state.attached) {
    handler.DetachDatabase(state.identity.databaseName);
  } else {
    log.Event("detach: not needed, the run did not attach the database");
  }
  CloseConnection(handler, log);
  // The next hand-off of the project need not wait for this scheduler.
  state.projectLock.Release();
  log.Event("project lock released");
  run.LaunchScheduler();
  return 1;
}

// The run from its settings file to its end; 1 when every step up to the
// launch was carried out.
int RunFromSettings(ScheduleRun& run, RunState& state) {
  platform::DiagnosticLog& log = run.Log();
  const std::string settingsPath = SettingsFilePath(run.ProjectDirectory());
  if (!PathFits("settings file", settingsPath, log)) {
    return 0;
  }
  // The project is locked only once its settings file is known to open, so
  // that a request that cannot start leaves no lock file anywhere; the
  // settings are read under the lock.
  if (!ReadSettingsFile(settingsPath, 0, log) ||
      !LockProject(run.ProjectDirectory(), state.projectLock, log)) {
    return 0;
  }
  std::optional<std::string> settingsText = ReadSettingsText(settingsPath, log);
  if (!settingsText) {
    return 0;
  }
  state.settingsText = std::move(*settingsText);
  state.baseName = BaseNameOf(state.settingsText);
  log.Event("settings file {}: {} bytes of settings, base name {}", settingsPath,
            state.settingsText.size(), state.baseName);
  const std::optional<std::string> installDirectory = InstallDirectory(log);
  if (!installDirectory) {
    return 0;
  }

  // The first form of targetPath, in the installation directory: the one the
  // base-name check reads (the scheduler gets the project form, set later).
  run.targetPath = TargetPath(*installDirectory, state.baseName);
  state.summaryPath = SummaryFilePath(run.ProjectDirectory());
  state.summaryCopyPath = SummaryCopyPath(run.ProjectDirectory(), state.baseName);
  if (!PathFits("summary file", state.summaryPath, log) ||
      !PathFits("summary copy", state.summaryCopyPath, log)) {
    return 0;
  }

  state.identity = DeriveDatabaseName(run.ProjectDirectory());
  CScheduleDBHandler handler(&log);
  handler.SetProjectDirectory(run.ProjectDirectory());

  const ConnectResult connection =
      ConnectProjectDatabase(handler, ReadServerName(), state.identity.databaseName,
                             state.identity.longProjectDirectory, run.ProjectDirectory());
  if (connection == ConnectResult::Failed) {
    ShowRunNotice("Failed to open database connection", &log);
    return 0;
  }
  LogConnection(connection, handler, log);
  state.attached = connection == ConnectResult::OpenedByAttaching;
  return RunOnDatabase(run, handler, state);
}

// What the log says of a mode: which of the summary's rows it hands over.
const char* ModeMeaning(std::int32_t mode) {
  return mode == 0 ? "the job lines of J included" : "the job lines of J left out";
}

}  // namespace

int ScheduleRun::WriteHeaderFile(const TitleBuffer& titleBuffer, const std::string& path) const {
  const int written = schedconv::WriteHeaderFile(titleBuffer.data(), calendarRecord, path, &log_);
  if (written == 1) {
    log_.Event("header file {}: written with the title \"{}\" and the calendar record \"{}\"", path,
               titleBuffer.data(), calendarRecord);
  }
  return written;
}

int ScheduleRun::LaunchScheduler() const {
  LaunchCommand("span", targetPath, &log_);
  return 1;
}

int OnNewSchedule(ScheduleRun& run) {
  RunState state;
  InitializeProduct();
  return RunFromSettings(run, state);
}

ScheduleDate Today() {
  const platform::LocalDate today = platform::Today();
  return ScheduleDate{today.day, today.month, today.year};
}

int StartScheduleRun(ScheduleRun& run, std::int32_t mode) {
  if (mode != 0 && mode != 1) {
    return 0;
  }
  // The flag is the inverse of the mode: it says whether the job lines of J
  // are handed over, which mode 0 does.
  run.modeFlag = mode == 0 ? kModeFlagWithJobLines : kModeFlagWithoutJobLines;
  return OnNewSchedule(run);
}

namespace {

// The entry's work, written to the log as it goes.
void RunLogged(std::string_view argumentText, platform::DiagnosticLog& log) {
  if (log.On()) {
    log.Event("schedconv {} on {}, process {}", SCHEDCONV_VERSION, platform::PlatformDescription(),
              platform::ProcessId());
  }
  log.Event("argument text: {}", argumentText);
  const CommandLine line = ParseArgumentText(argumentText);
  if (line.mode != 0 && line.mode != 1) {
    log.Event("mode {}: not a mode of the hand-off; nothing done", line.mode);
    log.Event("result: no run");
    return;
  }
  if (!line.problem.empty()) {
    ShowRunNotice(line.problem, &log);
    log.Event("result: no run");
    return;
  }
  log.Event("mode {} ({}), project directory {}", line.mode, ModeMeaning(line.mode),
            line.projectDirectory);
  ScheduleRun run(line.projectDirectory, log);
  const int result = StartScheduleRun(run, line.mode);
  log.Event("result {}: {}", result,
            result == 1 ? "every step up to the launch was carried out" : "the run ended early");
}

}  // namespace

int RunEntry(std::string_view argumentText) {
  // Asked for the usage or the version: shown before anything is opened or
  // read, the log included. A process without any output shows it as a notice.
  if (const std::optional<std::string> information = RequestedInformation(argumentText)) {
    if (!platform::WriteStandardStream(platform::StandardStream::Output, *information)) {
      platform::ShowNotice(*information, platform::kProgramCaption, platform::NoticeStyle::Plain,
                           platform::NoticeOwner::None);
    }
    return 0;
  }
  platform::DiagnosticLog log = platform::DiagnosticLog::FromSettings();
  try {
    RunLogged(argumentText, log);
  } catch (...) {
    ShowStoppedNotice(&log);
    log.Event("result: the run stopped on a failure");
  }
  return 0;
}

void ShowStoppedNotice(platform::DiagnosticLog* log) {
  try {
    throw;
  } catch (const std::exception& error) {
    ShowRunNotice(std::string("The schedule hand-off stopped: ") + error.what(), log);
  } catch (...) {
    ShowRunNotice("The schedule hand-off stopped on an unexpected failure.", log);
  }
}

}  // namespace schedconv
