// The boundary to the operating system and to the product suite's support
// libraries. Everything above this folder reaches the platform only through
// the declarations here; the POSIX and Win32 sides implement them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace schedconv::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr std::string_view kSchedulerProgram = "span.exe";
inline constexpr std::string_view kSqliteDriverName = "SQLite3 ODBC Driver";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr std::string_view kSchedulerProgram = "span";
inline constexpr std::string_view kSqliteDriverName = "SQLite3";
#endif

// Every path the run builds holds at most this many characters (a 260-byte
// area with its terminating zero).
inline constexpr std::size_t kMaxPathLength = 259;

// The directory, the platform's separator and the name ("%s\%s").
std::string JoinPath(std::string_view directory, std::string_view name);

// --- Command line -----------------------------------------------------------

// The argument text: the command line less the program's own name and the
// blanks after it. On POSIX the shell has split it, so argv[1..] are joined
// with single blanks; on Windows it is the raw command line.
std::string ArgumentText(int argc, const char* const* argv);

// --- Notices (message boxes) ------------------------------------------------

enum class NoticeStyle { Plain, Error };
enum class NoticeOwner { None, KeyboardFocus };

// A modal notice with an OK button. Returns once the user has closed it; on
// POSIX it is written to standard error as "caption: text" and returns at once.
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

// Reads at most `capacity` bytes from the start of a file.
FileHead ReadFileHead(const std::string& path, std::size_t capacity);

// Copies a file, replacing the target. True on success.
bool CopyFileReplacing(const std::string& from, const std::string& to);

// --- The suite's registry support -------------------------------------------

// Remembers the product whose installation directories later lookups read.
void TvRegInitializeProduct(const char* productCode, int reserved);

// The installation directory of the remembered product by key name, copied
// zero-terminated into `buffer`. Non-zero on success; zero when the value is
// absent or does not fit `capacity` bytes.
int TvRegGetInstallDir(const char* keyName, char* buffer, std::size_t capacity);

// A string value under HKEY_CURRENT_USER\<keyPath>; absent when the key or the
// value is missing or the value does not fit `capacity` bytes with its zero.
std::optional<std::string> ReadUserRegistryString(std::string_view keyPath,
                                                  std::string_view valueName, std::size_t capacity);

// Where the two lookups above read their values, in words: the registry file
// and why that path (POSIX), or the system's registry (Windows).
std::string RegistrySource();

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
