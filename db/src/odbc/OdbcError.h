// How the layer's error reports get their texts: the system message for a
// code, and an error built from the driver's diagnostic records.
#pragma once

#include <string>
#include <vector>

#include "OdbcText.h"
#include "db/ScheduleError.h"

namespace schedconv {

// The text less one trailing line break: a final line feed, and a carriage
// return before it.
std::string WithoutTrailingLineBreak(std::string text);

// The error the driver reported, from its first error record (the first record
// when all are informational): the native error as code, the SQLSTATE as
// meaning, the bracketed component tags that lead the message as source, and
// the message after them as description. Without any record, the layer's own
// kErrorUnspecified.
CScheduleError ErrorFromDiagnostics(const std::vector<odbc::DiagnosticRecord>& records);

}  // namespace schedconv
