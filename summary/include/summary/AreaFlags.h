// The area flags of the estimate table G: reset every eligible item, then mark
// the items of the selected areas. Eligible items have an activity type of 1
// to 90 and at least one row of cost sums in QSum.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/CScheduleDBHandler.h"
#include "summary/StatementForm.h"

namespace schedconv {

// 1 when the statement succeeded, 0 when it failed (report kept in the
// handler's database).
int ResetAreaFlags(CScheduleDBHandler& handler, int value);

// Sets the flag of the eligible items whose cost sums carry one of the codes
// (characters 4 to 9 of QSum.ORIGIN, compared as SQL Server compares text,
// trailing blanks aside) to `value`. Each code is a bound parameter; a long
// selection goes in several statements that take effect as one: when one of
// them fails, none of them has flagged anything (0, the report kept). An
// empty selection flags nothing and gives 1.
int FlagSelectedAreas(CScheduleDBHandler& handler, const std::vector<std::string>& areaCodes,
                      int value);

// The reset statement for `value` in its form: SQL Server's joined update,
// or SQLite's update of the items whose ceseq is in QSum.
std::string ResetAreaFlagsStatement(StatementForm form, int value);
// The flag statement for `value` with `codeCount` parameter markers.
std::string FlagSelectedAreasStatement(StatementForm form, int value, std::size_t codeCount);

}  // namespace schedconv
