// The files of a project the run reads and writes, the installation
// directory it looks up, and its base-name rule: the converter's and the
// project check's one account of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// What a hand-off needs of the file system to write a path.
enum class WriteNeed {
  CreateFiles,   // the folder: files are made, renamed and removed in it
  WriteInPlace,  // an existing file is opened for writing (a missing one is made in the folder)
  Replace,       // an existing file is replaced by a new one renamed over it
  Lock,          // the lock file: opened for writing or else for reading, made when missing
};

struct HandOffWrite {
  std::string what;  // "project folder", "summary file", ...
  std::string path;
  WriteNeed need = WriteNeed::CreateFiles;
  // Without it the hand-off stops; only a project lock that is not there yet
  // is done without.
  bool required = true;
  // Where the hand-off stops without it, when that is not plain from the path.
  std::string whereItFails;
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
