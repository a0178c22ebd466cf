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

// kPagesPlace: where the package puts the pages the usage names, as a
// sentence of the usage.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kSchedulerProgram = "span.exe";
inline constexpr std::string_view kPagesPlace =
    "They are in the folder docs beside schedconv.exe; QUICKSTART.txt beside it is\n"
    "the Windows page.\n";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kSchedulerProgram = "span";
inline constexpr std::string_view kPagesPlace =
    "They are in /usr/share/doc/schedconv/docs, compressed (zless reads them).\n";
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

// POSIX: while the object lives, the process's character type is UTF-8, the
// program's texts, for the libraries that convert by it (the ODBC driver
// manager between the narrow calls and a driver's wide ones); at its end the
// character type the process had before comes back. An object moved from
// restores nothing. Windows: nothing to do.
class Utf8CharacterType {
 public:
  Utf8CharacterType();
  Utf8CharacterType(Utf8CharacterType&& other) noexcept;
  Utf8CharacterType(const Utf8CharacterType&) = delete;
  Utf8CharacterType& operator=(const Utf8CharacterType&) = delete;
  Utf8CharacterType& operator=(Utf8CharacterType&&) = delete;
  ~Utf8CharacterType();

 private:
  std::string previous_;  // the character type to restore; empty: none
};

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

// Which symbolic links an open follows. A project folder may be written by
// other users, who may plant links in it: of a project's files a link is
// followed only when it belongs to the user running the program (the rule
// Linux applies in sticky folders), so that no link another user made leads
// the run to a file outside the project. On Windows every link is followed:
// making one takes a privilege there.
enum class Links {
  Any,      // every link (a file of the user's own configuration)
  OwnOnly,  // only this user's own links (the files of a project folder)
};

// Reads at most `capacity` bytes from the start of a regular file. Anything
// else at the path (a directory, a FIFO, a device, a link not followed) is
// not opened for reading and fails with kFileCauseAccessDenied, so that
// reading never waits for a writer and never runs on without end.
FileHead ReadFileHead(const std::string& path, std::size_t capacity, Links links);

struct StreamCloser {
  void operator()(std::FILE* stream) const { (void)std::fclose(stream); }
};
using InputStream = std::unique_ptr<std::FILE, StreamCloser>;
using OutputStream = std::unique_ptr<std::FILE, StreamCloser>;

// A regular file opened for reading as a binary stream; empty when the file
// cannot be opened or is not a regular file.
InputStream OpenRegularFile(const std::string& path, Links links);

// A file of the project written in place, as a binary stream: created, or
// opened and emptied. Only a regular file is written: a FIFO, a device or a
// directory of that name is never opened for writing nor waited for. A link
// of this user's own is followed (POSIX); a link of another user, or a file
// that has other names too (a hard link, whose other names may lie outside
// the project), is not written through: the name is given a new empty file
// of this user's instead, where the folder lets this user remove it. Empty
// when the file cannot be opened.
OutputStream OpenFileInPlace(const std::string& path);

// What a project path leads to when only this user's own links are followed
// (POSIX; on Windows the path itself).
struct ProjectFile {
  enum class Kind {
    Missing,
    Regular,      // a regular file, at `path`
    ForeignLink,  // a symbolic link of another user, which is not followed
    Other,        // a directory, a FIFO, a device, or what cannot be looked at
  };
  Kind kind = Kind::Missing;
  std::string path;
};
ProjectFile LocateProjectFile(const std::string& path);

// A file that takes the place of another in one step. It is written in full
// under a name of its own in the same directory, made durable, and then
// renamed over the old one, so that a reader finds either the old file or
// the new one, whole, whatever fails and whenever the writer is stopped.
// The new file is removed again unless it took the old one's place. While it
// is written nobody else may read it (POSIX: it is made private to this user;
// Windows: it is held open without sharing); before it takes the old one's
// place it gets its final access.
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
  // False when it would not take the old one's place (ReplaceProblem says
  // why) or cannot be created. A symbolic link of this user's own stays: the
  // file it leads to is the one replaced; a link of another user is replaced
  // itself (POSIX). The new file takes the old one's access: on POSIX its
  // permission bits (without execute, setuid, setgid, sticky and write for
  // others), its access list, and its group where this user may give it; on
  // Windows its security descriptor. A first file gets what files are
  // created with.
  [[nodiscard]] bool Create();
  // Appends to the new file; after the first failure nothing more is written.
  void Write(std::string_view data);
  // Flushes the new file to disk, closes it and puts it in the old one's place.
  [[nodiscard]] Result Commit();

  [[nodiscard]] const std::string& NewPath() const { return newPath_; }

 private:
  struct FinalAccess;
  void CloseNewFile();
  void RemoveNewFile();

  std::string path_;
  std::string newPath_;
  std::intptr_t handle_;  // the new file's descriptor or handle while it is open
  std::unique_ptr<FinalAccess> access_;  // what the new file gets before it is put in place
  bool created_ = false;
  bool failed_ = false;
  bool replaced_ = false;
};

// The name a replacement is written under before it takes the place of
// `path`: the same directory, the file name with a leading '~'.
std::string ReplacementPath(const std::string& path);

// Copies a project file, replacing the target in one step (a
// FileReplacement): the target is the old file or the whole copy, never a
// part. The source is read only when it is a regular file (OpenRegularFile,
// this user's own links). True on success.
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
// The bytes this user may still write on the file system that holds
// `folder`; nothing, with the system's reason, when that cannot be asked.
struct FreeSpace {
  std::optional<std::uint64_t> bytes;
  std::string reason;
};
FreeSpace FreeSpaceOf(const std::string& folder);

// --- What this process may do with a project's files ------------------------
// Each asks, without writing anything, whether what the hand-off does with a
// path would succeed for this process's user and groups, by the rules the
// operation itself follows: nothing when it would, else why not, in words
// ("<path> may not be written (Permission denied)"). On Windows only the
// read-only attribute and the folder's existence are looked at, not the
// access lists.

// Files are made, renamed and removed in `directory`.
std::optional<std::string> CreateFilesProblem(const std::string& directory);
// Whether that is refused by the folder's permissions for this user (POSIX
// EACCES), rather than by the folder's own state (immutable, on a read-only
// file system, not there): a library that makes files there may tell the
// two apart, as SQLite does with its journal.
bool CreateFilesDeniedByPermission(const std::string& directory);
// The existing file is opened for writing as it is (the database).
std::optional<std::string> WriteProblem(const std::string& path);
// The file is opened in place by OpenFileInPlace.
std::optional<std::string> WriteInPlaceProblem(const std::string& path);
// The file OpenFileInPlace wrote is then read (by CopyFileReplacing).
std::optional<std::string> ReadBackProblem(const std::string& path);
// The file is replaced by a FileReplacement.
std::optional<std::string> ReplaceProblem(const std::string& path);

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
  // written is opened for reading, which is enough for the lock. An older
  // lock file is opened to everyone too, but only by its owner, and only
  // when it is a regular file of one name (POSIX): another user's hard link
  // of a file elsewhere keeps its mode. A symbolic link is never followed.
  [[nodiscard]] Result Acquire(const std::string& path, std::chrono::milliseconds wait);
  // Opens the lock file as Acquire does, without making one, changing it or
  // keeping a lock: Acquired when Acquire would take it (a missing file it
  // would make), TimedOut when another holds it now (Acquire would wait),
  // Unavailable or Unusable as Acquire would give them.
  [[nodiscard]] Result Examine(const std::string& path);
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
