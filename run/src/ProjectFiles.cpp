#include "run/ProjectFiles.h"

#include "handoff/SummaryFile.h"
#include "platform/Platform.h"
#include "run/DatabaseIdentity.h"
#include "settings/ScheduleSettings.h"

namespace schedconv {

std::string SettingsFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, "sch0000.tmp");
}

std::string AreaFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, "sch0001.tmp");
}

std::string SummaryFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, kSummaryFileName);
}

// Built on TargetPath, so the copy shares its stem with the header file once the run has switched
// to the project directory.
std::string SummaryCopyPath(const std::string& projectDirectory, const std::string& baseName) {
  return TargetPath(projectDirectory, baseName) + ".sum";
}

std::string TargetPath(const std::string& directory, const std::string& baseName) {
  return platform::JoinPath(directory, baseName);
}

std::string HeaderFilePath(const std::string& targetPath) { return targetPath + ".ZUN"; }

std::string LockFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, kLockFileName);
}

std::string LockFileUnusableNotice(const std::string& lockPath, const std::string& why) {
  return "The lock file " + lockPath + " of this project cannot be used: " + why +
         ". This request changed nothing; start it again once the lock file can be opened and "
         "locked.";
}

void InitializeProduct() { platform::TvRegInitializeProduct(kProductCode, 0); }

// With "/p.x/AB12.txt" the last separator leaves "AB12.txt" and the last period then leaves
// "AB12"; the period in the directory plays no part. "A.B.C" keeps "A.B", and a path ending in a
// separator gives an empty part.
std::string BaseNamePart(const std::string& targetPath) {
  const std::size_t separator = targetPath.find_last_of("\\/");
  std::string part = separator == std::string::npos ? targetPath : targetPath.substr(separator + 1);
  const std::size_t period = part.rfind('.');
  if (period != std::string::npos) {
    part.erase(period);
  }
  return part;
}

bool BaseNamePartIsValid(const std::string& part) { return part.size() == kBaseNameLength; }

}  // namespace schedconv
