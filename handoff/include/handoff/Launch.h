// The start of the scheduler, waited for.
#pragma once

#include <string>

namespace schedconv::platform {
class DiagnosticLog;
}

namespace schedconv {

// 1 for the command name "span" whatever the launch did; 0 for any other name.
// The diagnostic log, when there is one, gets the program, its argument, its
// exit status and how long it ran.
int LaunchCommand(const std::string& commandName, const std::string& argumentText,
                  platform::DiagnosticLog* log);

}  // namespace schedconv
