// What the diagnostic log says about the statements and queries of a run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DiagnosticLog.h"

namespace schedconv {

// "27 rows changed", "1 row returned"; "rows changed: not known" when the
// engine could not tell (a negative count).
std::string RowsText(std::int64_t rows, std::string_view what);

// The error report of a failed statement or query, one line for each of its
// parts: "Error:", the code, its meaning, the source, the description and the
// statement, whose own line breaks the log turns into blanks.
void LogErrorReport(platform::DiagnosticLog& log, const char* report);

}  // namespace schedconv
