// The start of the scheduler, waited for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace schedconv::platform {
class DiagnosticLog;
}

namespace schedconv {

// The key name of the installation directory, which holds the scheduler.
inline constexpr const char* kInstallDirKey = "SourceDir";
// The result area the lookup fills: 259 characters and a terminating zero.
inline constexpr std::size_t kInstallDirCapacity = 260;
// The notice of a failed lookup.
inline constexpr std::string_view kInstallDirNotice =
    "TvRegGetInstallDir() function failed for SourceDir.";

// The installation directory under kInstallDirKey, or nothing when the
// registry support finds none.
std::optional<std::string> LookUpInstallDirectory();

// 1 for the command name "span" whatever the launch did; 0 for any other name.
// The diagnostic log, when there is one, gets the program, its argument, its
// exit status and how long it ran.
int LaunchCommand(const std::string& commandName, const std::string& argumentText,
                  platform::DiagnosticLog* log);

}  // namespace schedconv
