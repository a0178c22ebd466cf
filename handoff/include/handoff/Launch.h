// The start of the scheduler, waited for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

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

// What the directory holds, for the notice on POSIX that says what to set.
inline constexpr std::string_view kInstallDirMeaning = "the folder that holds the scheduler";

struct InstallDirectory {
  std::string path;
  platform::RegistryView view = platform::RegistryView::SixtyFourBit;  // the view that gave it
};

// The installation directory under kInstallDirKey, or nothing when the
// registry support finds none.
std::optional<InstallDirectory> LookUpInstallDirectory();

// Why the lookup failed and what to set, on POSIX, where the registry is a
// file of ours; empty on Windows.
std::string InstallDirProblemText();
// The notice of a failed lookup: kInstallDirNotice, and below it
// InstallDirProblemText when there is one.
std::string InstallDirNoticeText();

// 1 for the command name "span" whatever the launch did; 0 for any other name.
// The diagnostic log, when there is one, gets the program, its argument, its
// exit status and how long it ran.
int LaunchCommand(const std::string& commandName, const std::string& argumentText,
                  platform::DiagnosticLog* log);

}  // namespace schedconv
