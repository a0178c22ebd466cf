// What the tests share: real temporary directories and files, the real
// binary started as a process, the ODBC drivers registered for the test, and
// SQLite project databases built from SQL text.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace schedconv::test {

// A fresh directory under the system's temporary folder, removed at the end.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "schedconv");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A program started with arguments and extra environment variables, not
// yet waited for; standard input is empty, standard output and error are
// captured. A process still running at destruction is killed.
class StartedProcess {
 public:
  StartedProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {});
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  ~StartedProcess();

  [[nodiscard]] int pid() const { return pid_; }
  // True while the program has not ended.
  [[nodiscard]] bool Running() const;
  // Waits for the end and returns what the program wrote and its exit code
  // (128 + the signal's number when a signal ended it).
  ProcessResult Wait();

 private:
  TempDir capture_;
  int pid_ = -1;
  bool waited_ = false;
  ProcessResult result_;
};

// Runs a program with arguments and extra environment variables; standard
// input is empty, standard output and error are captured.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {});

// Where a program is found on PATH; empty when it is not installed.
std::string FindProgram(const std::string& name);

// The schedconv binary under test.
std::string SchedconvBinary();

// Writes an odbcinst.ini registering the SQLite driver as "SQLite3" and FreeTDS
// under each of `sqlServerDriverNames` into `directory`, with a Kerberos
// configuration of no reachable realm and no tickets, and returns the
// environment (ODBCSYSINI, ODBCINSTINI, KRB5_CONFIG, KRB5CCNAME) that makes the
// driver manager and the driver use them.
std::map<std::string, std::string> OdbcDriverEnvironment(
    const std::filesystem::path& directory,
    const std::vector<std::string>& sqlServerDriverNames = {"SQL Server Native Client 11.0"});

// Points this process's driver manager at a private odbcinst.ini (once per
// process; call before the first ODBC handle is allocated).
void UseTestOdbcDrivers();

// Creates (or opens) an SQLite database and runs `sql` on it; fails the test
// on any error.
void RunSqlite(const std::filesystem::path& database, const std::string& sql);

// Runs a query and returns its rows, each value as text ("NULL" for null),
// values separated by '|'.
std::vector<std::string> QuerySqlite(const std::filesystem::path& database, const std::string& sql);

// A file size limit for this process's own writes while it lives:
// RLIMIT_FSIZE lowered to `bytes` and SIGXFSZ ignored, so that a write past
// the limit fails with EFBIG instead of ending the test. Both are restored
// afterwards.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit();

 private:
  rlimit previous_{};
  struct sigaction previousAction_ {};
};

// A loopback TCP port on which nothing listens.
int ClosedLoopbackPort();

// --- File systems of a test's own ---------------------------------------------

// A mount namespace of this process's own, so that no mount of the test
// outlives it or is seen elsewhere; the programs the test starts share it.
// Empty when it can be had, else why not (it needs root or CAP_SYS_ADMIN).
std::string PrivateMounts();

inline constexpr std::uintmax_t kSmallFileSystemPage = 4096;

// A tmpfs of `size` (mount's size= option) mounted on an empty directory for
// the scope, in the test's private mount namespace.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::filesystem::path at, const std::string& size = "64m");
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem();

  // Empty when it is mounted, else why not.
  [[nodiscard]] const std::string& Problem() const { return problem_; }
  [[nodiscard]] std::uintmax_t UsedPages() const;
  // Leaves exactly `pages` free (some must be used: a tmpfs of size 0 has no limit).
  void LeaveFree(std::uintmax_t pages) const;

 private:
  [[nodiscard]] std::uintmax_t TotalPages() const;

  std::filesystem::path at_;
  std::string problem_;
};

// --- The diagnostic log -------------------------------------------------------

// The events of a diagnostic log, one per line, each without its local time
// and its seconds since the start; a line that is not a log line reads
// "(not a log line: <line>)".
std::vector<std::string> LogEvents(const std::string& logText);

// True when `text` matches `pattern`, in which every '*' stands for any text
// (none included) and every other character for itself.
bool MatchesPattern(std::string_view text, std::string_view pattern);

// Success when each pattern matches an event (MatchesPattern), each one after
// the event the pattern before it matched; the failure names the first
// pattern that matched nothing there, and lists the events.
::testing::AssertionResult EventsInOrder(const std::vector<std::string>& events,
                                         const std::vector<std::string>& patterns);

}  // namespace schedconv::test
