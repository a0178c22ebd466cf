// One schedule hand-off: from the host's files in the project directory to a
// running scheduler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DiagnosticLog.h"
#include "settings/ScheduleSettings.h"
#include "summary/ProjectQueries.h"

namespace schedconv {

class ScheduleRun {
 public:
  // `log`: the diagnostic log of this run (off unless asked for), which
  // every step writes to; it outlives the run.
  ScheduleRun(std::string projectDirectory, platform::DiagnosticLog& log)
      : projectDirectory_(std::move(projectDirectory)), log_(log) {}
  ScheduleRun(const ScheduleRun&) = delete;
  ScheduleRun& operator=(const ScheduleRun&) = delete;
  virtual ~ScheduleRun() = default;

  [[nodiscard]] const std::string& ProjectDirectory() const { return projectDirectory_; }
  [[nodiscard]] platform::DiagnosticLog& Log() const { return log_; }

  // The scheduler's header file with the title and this run's calendar record.
  int WriteHeaderFile(const TitleBuffer& titleBuffer, const std::string& path) const;
  // Starts the scheduler with targetPath and waits for it; always 1.
  int LaunchScheduler() const;

  std::int32_t modeFlag = 0;   // 1 for command-line mode 0, 0 for mode 1 (see SummaryTable.h)
  std::string targetPath;      // the scheduler's target: directory and base name
  std::string calendarRecord;  // the third line of the header file

 private:
  std::string projectDirectory_;
  platform::DiagnosticLog& log_;
};

// The local date, as the settings take it.
ScheduleDate Today();

// Mode 0 and 1 set modeFlag and run; any other mode does nothing.
int StartScheduleRun(ScheduleRun& run, std::int32_t mode);
// The whole hand-off; 1 when every step up to the launch was carried out.
int OnNewSchedule(ScheduleRun& run);
// The program's entry on the argument text; always 0. It opens the
// diagnostic log the settings ask for and writes the run's section to it.
int RunEntry(std::string_view argumentText);

// Shows the notice for the failure that stopped the hand-off: call it while
// handling that exception. The notice goes to the log too, when there is one.
void ShowStoppedNotice(platform::DiagnosticLog* log);

}  // namespace schedconv
