// The ODBC part of the error report: an error built from what the driver
// manager and the driver recorded.
#pragma once

#include <vector>

#include "db/ScheduleError.h"
#include "db/SqlServerClient.h"

namespace schedconv {

// The error the driver reported, from its first error record (the first record
// when all are informational): the native error as code, the SQLSTATE as
// meaning, the bracketed component tags that lead the message as source, and
// the message after them as description. Without any record, the layer's own
// kErrorUnspecified.
CScheduleError ErrorFromDiagnostics(const std::vector<ConnectionDiagnostic>& records);

}  // namespace schedconv
