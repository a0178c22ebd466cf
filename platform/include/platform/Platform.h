// The boundary to the operating system and to the product suite's support
// libraries. Everything above this folder reaches the platform only through
// the declarations here; the POSIX and Win32 sides implement them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace schedconv::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kSchedulerProgram = "span.exe";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kSchedulerProgram = "span";
#endif

// Every path the run builds holds at most this many characters (a 260-byte
// area with its terminating zero).
inline constexpr std::size_t kMaxPathLength = 259;

// The directory, the platform's separator and the name ("%s\%s").
std::string JoinPath(std::string_view directory, std::string_view name);

// The caption of the program's own notices.
inline constexpr std::string_view kProgramCaption = "schedconv";

// --- The process ------------------------------------------------------------

// Readies the process for a run: a write past a file size limit fails with
// the error its writer reports instead of ending the process unannounced.
void PrepareProcess();

// POSIX: the process's character type becomes UTF-8, the program's texts, for
// the libraries that convert by it (the ODBC driver manager between the
// narrow calls and a driver's wide ones). Windows: nothing to do.
void UseUtf8CharacterType();

// --- Command line -----------------------------------------------------------

// The argument text: the command line less the program's own name and the
// blanks after it. On POSIX the shell has split it, so argv[1..] are joined
// with single blanks; on Windows it is the raw command line.
std::string ArgumentText(int argc, const char* const* argv);

// --- Standard streams -------------------------------------------------------

enum class StandardStream { Output, Error };

// Writes text to the process's standard output or error, its line ends as the
// platform's text files have them. A Windows program started without any
// (from a window, no redirection) writes to the console of the program that
// started it, when that has one. False when the text reached neither.
bool WriteStandardStream(StandardStream stream, std::string_view text);

// --- Notices (message boxes) ------------------------------------------------

enum class NoticeStyle { Plain, Error };
enum class NoticeOwner { None, KeyboardFocus };

// The setting that keeps every notice from waiting: with "1" in it the run is
// unattended (a support script, a test rig, a service), and each notice goes
// to standard error as a NoticeLine and returns at once, as if OK had been
// clicked. Any other value, or none, leaves the notices as they are.
inline constexpr const char* kUnattendedVariable = "SCHEDCONV_UNATTENDED";
bool UnattendedRun();

// A notice as standard error shows it: "caption: text" ("text" alone under
// an empty caption), ending in a line break; the text keeps its own line
// breaks, so a notice may take several lines.
std::string NoticeLine(std::string_view text, std::string_view caption);

// A modal notice with an OK button. Returns once the user has closed it; in an
// unattended run, and always on POSIX, it is written to standard error as a
// NoticeLine and returns at once.
void ShowNotice(std::string_view text, std::string_view caption, NoticeStyle style,
                NoticeOwner owner);

// --- Machine and user -------------------------------------------------------

std::string ComputerName();                              // at most 15 characters
std::string UserName();                                  // at most 256 characters
std::string LongPathName(const std::string& directory);  // empty when unresolvable

struct LocalDate {
  int day = 1;      // 1..31
  int month = 1;    // 1..12
  int year = 2000;  // four digits
};
LocalDate Today();

// The system's message text for a failure code, when it has one.
std::optional<std::string> SystemMessageForCode(std::uint32_t code);

// --- Files ------------------------------------------------------------------

// Cause codes of a failed file open, as the settings file message shows them.
inline constexpr int kFileCauseNone = 0;
inline constexpr int kFileCauseGeneric = 1;
inline constexpr int kFileCauseNotFound = 2;
inline constexpr int kFileCauseBadPath = 3;
inline constexpr int kFileCauseAccessDenied = 5;

struct FileHead {
  int cause = kFileCauseNone;  // kFileCauseNone when the file was read
  std::string content;         // at most the capacity asked for
};

// Reads at most `capacity` bytes from the start of a regular file. Anything
// else at the path (a directory, a FIFO, a device) is not opened for reading
// and fails with kFileCauseAccessDenied, so that reading never waits for a
// writer and never runs on without end.
FileHead ReadFileHead(const std::string& path, std::size_t capacity);

struct StreamCloser {
  void operator()(std::FILE* stream) const { (void)std::fclose(stream); }
};
using InputStream = std::unique_ptr<std::FILE, StreamCloser>;

// A regular file opened for reading as a binary stream; empty when the file
// cannot be opened or is not a regular file.
InputStream OpenRegularFile(const std::string& path);

// A file that takes the place of another in one step. It is written in full
// under a name of its own in the same directory, made durable, and then
// renamed over the old one, so that a reader finds either the old file or
// the new one, whole, whatever fails and whenever the writer is stopped.
// The new file is removed again unless it took the old one's place.
class FileReplacement {
 public:
  enum class Result {
    Replaced,     // the new file is in the old one's place
    NotCreated,   // the new file could not be created
    NotWritten,   // a write, the flush to disk or the close failed
    NotReplaced,  // the old file could not be replaced
  };

  explicit FileReplacement(std::string path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Creates the new file, removing one that an interrupted writer left.
  // False when it cannot be created, when what stands at the path is not a
  // regular file (a directory, a device), or when the file there may not be
  // written (POSIX: no write permission for this user; Windows: the
  // read-only attribute): such a file is never replaced. A symbolic link
  // stays: the file it leads to is the one replaced. The new file takes the
  // old one's permission bits, and its group where this user may set it
  // (POSIX); a first file gets the mode files are created with.
  [[nodiscard]] bool Create();
  // Appends to the new file; after the first failure nothing more is written.
  void Write(std::string_view data);
  // Flushes the new file to disk, closes it and puts it in the old one's place.
  [[nodiscard]] Result Commit();

  [[nodiscard]] const std::string& NewPath() const { return newPath_; }

 private:
  void CloseNewFile();
  void RemoveNewFile();

  std::string path_;
  std::string newPath_;
  std::intptr_t handle_;  // the new file's descriptor or handle while it is open
  bool created_ = false;
  bool failed_ = false;
  bool replaced_ = false;
};

// The name a replacement is written under before it takes the place of
// `path`: the same directory, the file name with a leading '~'.
std::string ReplacementPath(const std::string& path);

// Copies a file, replacing the target in one step (a FileReplacement): the
// target is the old file or the whole copy, never a part. True on success.
bool CopyFileReplacing(const std::string& from, const std::string& to);

// --- What stands at a path --------------------------------------------------
// Asked of the file system with the path as the program holds it: on
// Windows text of the ANSI code page, which the C++ library's paths read as
// Latin-1 there (a euro sign, 0x80 in code page 1252, would name another
// file).

enum class PathKind { None, RegularFile, Directory, Other };
// What the path leads to, a symbolic link followed; None when nothing is there.
PathKind KindOf(const std::string& path);
// The size of the regular file at the path; nothing when there is none.
std::optional<std::uint64_t> RegularFileSize(const std::string& path);
// Whether the regular file at the path may be started as a program (POSIX:
// an execute permission bit; Windows: any regular file).
bool MayStartFile(const std::string& path);

// --- What this process may write ---------------------------------------------
// Asked of the file system as the process's own user and groups, without
// writing anything. On Windows only the read-only attribute is looked at, not
// the folder's or the file's access lists.

// Whether files may be created, renamed and removed in `directory`.
bool MayCreateFilesIn(const std::string& directory);
// Whether the existing file may be opened for writing.
bool MayWriteFile(const std::string& path);
// Whether the existing file may be opened for reading.
bool MayReadFile(const std::string& path);
// Whether the existing file may be replaced as FileReplacement replaces it:
// a new file made beside the file the path leads to and renamed over it.
bool MayReplaceFile(const std::string& path);

// --- One hand-off of a project at a time ------------------------------------

// An exclusive lock on a lock file, released by Release, by the destructor,
// and by the system when the process ends in any way, so that a lock left by
// a process that crashed never stands in the way. It is advisory: it keeps
// out only others who take the same lock, and stops nobody from reading or
// rewriting any file.
class ExclusiveFileLock {
 public:
  enum class Result {
    Acquired,
    TimedOut,     // another holder kept it for the whole wait
    Unavailable,  // there is no lock file and none can be created (a folder
                  // that may not be written)
    Unusable,     // the lock file is there but cannot be opened or locked;
                  // Problem() says why
  };

  ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  ~ExclusiveFileLock();

  // Opens or creates the lock file and takes the lock, waiting up to `wait`
  // for another holder to release it. A lock file this creates may be read
  // and written by everyone (POSIX: whatever the umask), so that every user
  // who may write the folder takes the same lock; one that may not be
  // written is opened for reading, which is enough for the lock.
  [[nodiscard]] Result Acquire(const std::string& path, std::chrono::milliseconds wait);
  void Release();
  [[nodiscard]] bool Held() const;
  // Why the last Acquire gave Unusable, in words ("it is a directory").
  [[nodiscard]] const std::string& Problem() const { return problem_; }

 private:
  std::intptr_t handle_;  // the lock file's descriptor or handle while held
  std::string problem_;
};

// --- The suite's registry support -------------------------------------------

// The key below which the suite keeps its products' values, in
// HKEY_LOCAL_MACHINE (one key per product code) and HKEY_CURRENT_USER.
inline constexpr std::string_view kSuiteProductsKey = "Software\\OrvikTech\\Orvik Tolvex Products\\";

// Remembers the product whose installation directories later lookups read.
void TvRegInitializeProduct(const char* productCode, int reserved);

// The two views of the machine-wide registry that a 64-bit program can read:
// its own, and the one 32-bit programs read and write (the keys below
// Software\WOW6432Node), where a 32-bit installer leaves its values. The
// registry file of POSIX holds both as a Windows export shows them.
enum class RegistryView { SixtyFourBit, ThirtyTwoBit };
// "the 64-bit view", "the 32-bit view (WOW6432Node)".
std::string_view RegistryViewText(RegistryView view);

// The installation directory of the remembered product by key name, copied
// zero-terminated into `buffer`: from the 64-bit view of
// HKEY_LOCAL_MACHINE\Software\OrvikTech\Orvik Tolvex Products\<product>, and
// when that view has no such value, from the 32-bit view. Non-zero on
// success, with the view that gave it in `view` when asked; zero when neither
// view has the value, or when the value found is no string or does not fit
// `capacity` bytes.
int TvRegGetInstallDir(const char* keyName, char* buffer, std::size_t capacity,
                       RegistryView* view = nullptr);

// Why that lookup failed, where the user can mend it: on POSIX the registry
// file, why it is that file, what is wrong there (no such file, not read, no
// keys, no such value, a value too long) and what to set the value to
// (`meaning`); on Windows nothing (the registry editor is the place, and the
// notice stays as it is).
std::string InstallDirProblem(const char* keyName, std::size_t capacity, std::string_view meaning);

// Whether a lookup may tell the user that the registry file could not be read
// (POSIX: one larger than 16 MiB). A lookup the run does not depend on, such
// as the diagnostic log's, keeps quiet, so that the user hears of it once,
// from the run's own lookups.
enum class RegistryFileNotice { Shown, Quiet };

// A string value under HKEY_CURRENT_USER\<keyPath>; absent when the key or the
// value is missing or the value does not fit `capacity` bytes with its zero.
std::optional<std::string> ReadUserRegistryString(
    std::string_view keyPath, std::string_view valueName, std::size_t capacity,
    RegistryFileNotice notice = RegistryFileNotice::Shown);

// Where the two lookups above read their values, in words: the registry file
// and why that path (POSIX), or the system's registry (Windows).
std::string RegistrySource();

// Where the registry values are looked for, for the program's usage text: a
// sentence, and the lines of the environment settings that choose the place
// (none on Windows).
struct RegistryPlaces {
  std::string_view where;
  std::string_view settings;
};
RegistryPlaces RegistryPlacesForUsage();

// --- Processes --------------------------------------------------------------

struct LaunchOutcome {
  bool started = false;
  std::string reason;  // the system's reason when not started
  int exitCode = 0;    // the program's exit status once it ended
};

// Starts `program` with `argument` as its one argument (blanks included) and
// waits until it has ended.
LaunchOutcome LaunchProcessWait(const std::string& program, const std::string& argument);

}  // namespace schedconv::platform
