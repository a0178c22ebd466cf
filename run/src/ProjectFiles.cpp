#include "run/ProjectFiles.h"

#include <utility>

#include "handoff/SummaryFile.h"
#include "platform/Platform.h"
#include "run/DatabaseIdentity.h"
#include "settings/ScheduleSettings.h"

namespace schedconv {
namespace {

bool Exists(const std::string& path) { return platform::KindOf(path) != platform::PathKind::None; }

// The folder of a path the run joined (JoinPath).
std::string FolderOf(const std::string& path) {
  return path.substr(0, path.rfind(platform::kPathSeparator));
}

}  // namespace

std::string SettingsFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, "sch0000.tmp");
}

std::string AreaFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, "sch0001.tmp");
}

std::string SummaryFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, kSummaryFileName);
}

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

std::vector<HandOffWrite> HandOffWrites(const std::string& projectDirectory,
                                        const std::string& baseName, bool ownDatabase) {
  // A lock file that is there and cannot be opened stops the run; one that
  // cannot be made lets it go on without the lock.
  const std::string lockPath = LockFilePath(projectDirectory);
  const auto write = [](std::string what, std::string path, WriteNeed need, bool required = true) {
    return HandOffWrite{std::move(what), std::move(path), need, required, {}};
  };
  std::vector<HandOffWrite> writes{
      write("project folder", projectDirectory, WriteNeed::CreateFiles),
      write("project lock", lockPath, WriteNeed::Lock, Exists(lockPath)),
  };
  if (ownDatabase) {
    // SQLite's report then names the database, which may well be writable.
    writes.front().whereItFails =
        "at its first statement: SQLite makes the journal of " +
        std::string(kEmbeddedDatabaseFile) +
        " in this folder before it changes anything, and says \"attempt to write a readonly "
        "database\" when it cannot, whether or not the file itself may be written";
    writes.push_back(write("project database",
                           platform::JoinPath(projectDirectory, kEmbeddedDatabaseFile),
                           WriteNeed::WriteInPlace));
  }
  writes.push_back(write("summary file", SummaryFilePath(projectDirectory), WriteNeed::WriteInPlace));
  if (baseName.empty()) {
    return writes;  // no base name: the run stops before the files named after it
  }
  writes.push_back(write("header file", HeaderFilePath(TargetPath(projectDirectory, baseName)),
                         WriteNeed::Replace));
  writes.push_back(
      write("summary copy", SummaryCopyPath(projectDirectory, baseName), WriteNeed::Replace));
  return writes;
}

bool MayWrite(const HandOffWrite& write) {
  switch (write.need) {
    case WriteNeed::CreateFiles:
      return platform::MayCreateFilesIn(write.path);
    case WriteNeed::WriteInPlace:
      return !Exists(write.path) || platform::MayWriteFile(write.path);
    case WriteNeed::Replace:
      return !Exists(write.path) || platform::MayReplaceFile(write.path);
    case WriteNeed::Lock:
      return Exists(write.path)
                 ? platform::MayWriteFile(write.path) || platform::MayReadFile(write.path)
                 : platform::MayCreateFilesIn(FolderOf(write.path));
  }
  return false;
}

void InitializeProduct() { platform::TvRegInitializeProduct(kProductCode, 0); }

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
