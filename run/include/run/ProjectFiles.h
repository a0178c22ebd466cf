// The files of a project the run reads and writes, the installation
// directory it looks up, and its base-name rule: the converter's and the
// project check's one account of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "handoff/Launch.h"

namespace schedconv {

// The product whose installation the registry support looks up.
inline constexpr const char* kProductCode = "ZQP";

// <project>/sch0000.tmp: the settings the host left.
std::string SettingsFilePath(const std::string& projectDirectory);
// <project>/sch0001.tmp: the areas the user selected.
std::string AreaFilePath(const std::string& projectDirectory);
// <project>/Reports.sum: the summary file.
std::string SummaryFilePath(const std::string& projectDirectory);
// <project>/<base>.sum: the copy of the summary file under the base name.
std::string SummaryCopyPath(const std::string& projectDirectory, const std::string& baseName);
// <directory>/<base>: the scheduler's target in a directory.
std::string TargetPath(const std::string& directory, const std::string& baseName);
// <target>.ZUN: the scheduler's header file.
std::string HeaderFilePath(const std::string& targetPath);

// <project>/handoff.lck: the project's lock, one hand-off at a time.
inline constexpr std::string_view kLockFileName = "handoff.lck";
std::string LockFilePath(const std::string& projectDirectory);

// The notice of a lock file that is there and cannot be opened or locked
// (`why`, in words): the run stops there, as the project check says.
std::string LockFileUnusableNotice(const std::string& lockPath, const std::string& why);

// The registry support's initialisation for the product. Nothing is
// returned: a failed one shows in the installation directory's lookup
// (LookUpInstallDirectory, of the launch), which fails then.
void InitializeProduct();

// The part of a target path the base-name check looks at: the text after its
// last backslash or slash, less an extension beginning at its last period.
std::string BaseNamePart(const std::string& targetPath);
// True when that part is a whole base name; a shorter one, or one cut short
// by a period, slash or backslash, stops the run.
bool BaseNamePartIsValid(const std::string& part);

}  // namespace schedconv
