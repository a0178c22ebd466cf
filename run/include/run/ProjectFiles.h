// What a hand-off writes in its project directory, and what it needs of the
// file system to write it. The run builds its paths here, and the project
// check asks the same list whether the user may write it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace schedconv {

inline constexpr std::string_view kLockFileName = "handoff.lck";

std::string SummaryFilePath(const std::string& projectDirectory);  // <project>/Reports.sum
std::string SummaryCopyPath(const std::string& projectDirectory, const std::string& baseName);
std::string HeaderFilePath(const std::string& projectDirectory, const std::string& baseName);
std::string LockFilePath(const std::string& projectDirectory);

enum class WriteNeed {
  CreateFiles,   // the folder: files are made, renamed and removed in it
  WriteInPlace,  // an existing file is opened for writing (one not there yet is made in the folder)
  Replace,       // an existing file is replaced by a new one renamed over it
  Lock,          // the lock file: opened for writing or else for reading, made when missing
};

struct HandOffWrite {
  std::string what;  // "project folder", "summary file", ...
  std::string path;
  WriteNeed need = WriteNeed::CreateFiles;
  // Without it the hand-off stops; only the project lock is done without.
  bool required = true;
};

// Everything a hand-off of the project writes, in the order the run first
// writes it; the project's own database file when the project has one, the
// files named after the base name when there is one.
std::vector<HandOffWrite> HandOffWrites(const std::string& projectDirectory,
                                        const std::string& baseName, bool ownDatabase);

// Whether this process may do with the path what the hand-off does with it.
// A file that is not there yet needs only the folder, which is a write of its
// own (the lock file excepted: it is made by the lock itself).
bool MayWrite(const HandOffWrite& write);

}  // namespace schedconv
