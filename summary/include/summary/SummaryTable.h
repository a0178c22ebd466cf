// The summary table SUMSPN: rebuilt from G, J and QSum on every run.
#pragma once

#include "db/CScheduleDBHandler.h"

namespace schedconv {

// The mode flag the build is given: whether the job lines of J become rows of
// their own. The run sets it to the inverse of its mode number, so command-line
// mode 0 hands the job lines over and mode 1 leaves them out.
inline constexpr int kModeFlagWithJobLines = 1;
inline constexpr int kModeFlagWithoutJobLines = 0;

// Empties SUMSPN (creating it when that fails), inserts the seed row and the
// item rows, and under kModeFlagWithJobLines the job lines. 1 when every statement
// succeeded; 0 at the first that failed, which ends the build.
int BuildSummaryTable(CScheduleDBHandler& handler, int modeFlag);

// With general flag 1, turns every row of a cost account of 100 or more into
// one item of its account group; any other flag leaves the table as it is.
int ApplyGeneralSummary(CScheduleDBHandler& handler, int generalFlag);

}  // namespace schedconv
