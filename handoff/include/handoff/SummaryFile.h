// Reports.sum: one fixed-width record per row of the summary table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/CScheduleDBHandler.h"
#include "db/ScheduleError.h"
#include "summary/ProjectQueries.h"

namespace schedconv {

// The summary file's name in the project directory.
inline constexpr std::string_view kSummaryFileName = "Reports.sum";

struct SummaryRow {
  std::int32_t acttyp = 0;
  std::int32_t actsrt = 0;
  std::int32_t actcoa = 0;
  std::int32_t noitem = 0;
  std::array<std::int32_t, 12> npct{};
  double lhours = 0.0;
  double mcost = 0.0;
  double lcost = 0.0;
};

// One record without its line end. Values wider than their fields widen the
// record; nothing is cut.
std::string FormatSummaryRecord(const SummaryRow& row, const ProjectCalendar& calendar);

// Creates Reports.sum in the handler's project directory, rebuilds the summary
// table and writes its rows. 1 when every row was written, 0 otherwise: the
// file could not be opened or written (a notice says so), a step of the
// summary failed, or a cursor failed (its report is shown, the file closed).
// The handler's diagnostic log gets the calendar and title read and the
// records and bytes written.
int WriteSummaryFile(CScheduleDBHandler& handler, TitleBuffer& titleBuffer, int generalFlag,
                     int modeFlag);

}  // namespace schedconv
