// The scheduler's three-line header file <base>.ZUN.
#pragma once

#include <string>
#include <string_view>

namespace schedconv::platform {
class DiagnosticLog;
}

namespace schedconv {

// The three lines, each ended by CR LF.
std::string HeaderFileText(std::string_view title, std::string_view calendarRecord);

// 1 when the file was written; 0 after the notice when it could not be.
// The notice goes to the diagnostic log too, when there is one.
int WriteHeaderFile(std::string_view title, std::string_view calendarRecord,
                    const std::string& path, platform::DiagnosticLog* log);

}  // namespace schedconv
