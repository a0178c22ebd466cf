#include "run/ProjectFiles.h"

#include <filesystem>
#include <system_error>

#include "platform/Platform.h"
#include "run/DatabaseIdentity.h"

namespace schedconv {
namespace {

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

std::string SummaryFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, "Reports") + ".sum";
}

std::string SummaryCopyPath(const std::string& projectDirectory, const std::string& baseName) {
  return platform::JoinPath(projectDirectory, baseName) + ".sum";
}

std::string HeaderFilePath(const std::string& projectDirectory, const std::string& baseName) {
  return platform::JoinPath(projectDirectory, baseName) + ".ZUN";
}

std::string LockFilePath(const std::string& projectDirectory) {
  return platform::JoinPath(projectDirectory, kLockFileName);
}

std::vector<HandOffWrite> HandOffWrites(const std::string& projectDirectory,
                                        const std::string& baseName, bool ownDatabase) {
  std::vector<HandOffWrite> writes{
      {"project folder", projectDirectory, WriteNeed::CreateFiles},
      {"project lock", LockFilePath(projectDirectory), WriteNeed::Lock, false},
  };
  if (ownDatabase) {
    writes.push_back({"project database",
                      platform::JoinPath(projectDirectory, kEmbeddedDatabaseFile),
                      WriteNeed::WriteInPlace});
  }
  writes.push_back({"summary file", SummaryFilePath(projectDirectory), WriteNeed::WriteInPlace});
  if (baseName.empty()) {
    return writes;  // no base name: the run stops before the files named after it
  }
  writes.push_back({"header file", HeaderFilePath(projectDirectory, baseName), WriteNeed::Replace});
  writes.push_back(
      {"summary copy", SummaryCopyPath(projectDirectory, baseName), WriteNeed::Replace});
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

}  // namespace schedconv
