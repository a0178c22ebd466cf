// One schedule hand-off: from the host's files in the project directory to a
// running scheduler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/ScheduleSettings.h"
#include "summary/ProjectQueries.h"

namespace schedconv {

class ScheduleRun {
 public:
  explicit ScheduleRun(std::string projectDirectory)
      : projectDirectory_(std::move(projectDirectory)) {}
  virtual ~ScheduleRun() = default;

  [[nodiscard]] const std::string& ProjectDirectory() const { return projectDirectory_; }

  // The scheduler's header file with the title and this run's calendar record.
  int WriteHeaderFile(const TitleBuffer& titleBuffer, const std::string& path) const;
  // Starts the scheduler with targetPath and waits for it; always 1.
  int LaunchScheduler() const;

  std::int32_t modeFlag = 0;   // 1 for command-line mode 0, 0 for mode 1
  std::string targetPath;      // the scheduler's target: directory and base name
  std::string calendarRecord;  // the third line of the header file

 private:
  std::string projectDirectory_;
};

// The local date, as the settings take it.
ScheduleDate Today();

// Mode 0 and 1 set modeFlag and run; any other mode does nothing.
int StartScheduleRun(ScheduleRun& run, std::int32_t mode);
// The whole hand-off; 1 when every step up to the launch was carried out.
int OnNewSchedule(ScheduleRun& run);
// The program's entry on the argument text; always 0.
int RunEntry(std::string_view argumentText);

}  // namespace schedconv
