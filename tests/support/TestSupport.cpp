/*
 * Gives tests throwaway directories, child processes with captured output, SQLite access, an ODBC
 * setup, limits on storage, and matching of log text. Resources are tied to object lifetime:
 * constructors acquire them, and destructors remove, kill, restore or unmount. A child's
 * environment is this process's own with the caller's entries laid over it, so the map from
 * OdbcDriverEnvironment can go to one child, while UseTestOdbcDrivers puts it into this process
 * and so into later children too. SmallFileSystem mounts only after PrivateMounts has succeeded.
 * LogEvents strips the time columns so that EventsInOrder can compare the rest with star patterns.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace schedconv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDriverDirectory = "/usr/lib/x86_64-linux-gnu/odbc";

// The list must not be empty. When no candidate exists the first is returned anyway, so a missing
// driver shows up when something tries to load it, not here.
std::string FirstExisting(const std::vector<std::string>& candidates) {
  for (const auto& candidate : candidates) {
    if (fs::exists(candidate)) {
      return candidate;
    }
  }
  return candidates.front();
}

}  // namespace

TempDir::TempDir(const std::string& prefix) {
  // mkdtemp writes the chosen name over the six X characters in place, so it needs a mutable
  // string that ends in them.
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Restore write access that a test may have taken away, then remove.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  // A directory gets its permissions back when it is visited, before the increment tries to
  // descend into it; done later, its contents would stay out of reach. The overloads taking an
  // error code keep failures from throwing out of the destructor.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(path_, error);
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
  out << content;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream text;
  // For an empty file this sets the fail bit on text, which nothing consults, so the result is
  // simply an empty string. A child that prints nothing depends on that.
  text << in.rdbuf();
  return text.str();
}

StartedProcess::StartedProcess(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment)
    : capture_("schedconv-capture") {
  // Keyed by name so that a caller's entry replaces the inherited one instead of standing beside
  // it as a duplicate.
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::size_t eq = text.find('=');
    if (eq != std::string::npos) {
      // The split is at the first equals sign, so A=b=c becomes name A with value b=c.
      merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
  }
  for (const auto& [name, value] : environment) {
    merged[name] = value;
  }
  std::vector<std::string> envText;
  envText.reserve(merged.size());
  for (const auto& [name, value] : merged) {
    envText.push_back(name + "=" + value);
  }
  // These pointers lead into the strings of envText, so they are taken only once that vector is
  // complete and it must not change before the spawn. The same holds for argv and argText.
  std::vector<char*> envp;
  for (auto& text : envText) {
    envp.push_back(text.data());
  }
  envp.push_back(nullptr);
  // The program is also argument zero. posix_spawn does not search PATH, so a bare name has to go
  // through FindProgram first.
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : argText) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  // Standard output and error go to files, so neither pipe can fill up.
  const std::string outPath = (capture_.path() / "out").string();
  const std::string errPath = (capture_.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads standard input sees end of file at once instead of waiting on the terminal
  // of the test run.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t child = 0;
  const int error =
      ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // With no child to reap, marking it as waited for makes Wait return this message and keeps the
    // destructor from signalling a pid that was never set.
    waited_ = true;
    result_.err = "cannot start " + program;
    return;
  }
  pid_ = child;
}

StartedProcess::~StartedProcess() {
  // A child nobody waited for is killed and then reaped, so that no zombie remains. This runs
  // before capture_ is destroyed and its directory removed.
  if (!waited_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool StartedProcess::Running() const {
  if (waited_) {
    return false;
  }
  siginfo_t info{};
  // WNOWAIT leaves an ended program to Wait.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return false;
  }
  // With WNOHANG, waitid also succeeds when the child has not ended; si_pid then stays 0, and
  // otherwise it holds the child's pid.
  return info.si_pid == 0;
}

// The first call blocks and reaps the child; later calls return the stored result, since a reaped
// pid may already belong to another process.
ProcessResult StartedProcess::Wait() {
  if (waited_) {
    return result_;
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  // Exit status 3 gives 3, while death by SIGKILL, signal 9, gives 128 + 9 = 137. A program that
  // itself exits with 137 looks the same.
  result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result_.out = ReadFile(capture_.path() / "out");
  result_.err = ReadFile(capture_.path() / "err");
  return result_;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
  // The temporary lives until the full expression ends, so Wait has read the captured files before
  // their directory is deleted.
  return StartedProcess(program, arguments, environment).Wait();
}

// Tries the PATH entries from left to right and returns the first executable match, or an empty
// string if there is none. With /usr/bin:/bin the first pass takes /usr/bin and leaves /bin; the
// second finds no colon, takes the whole rest and ends the loop.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/usr/bin:/bin";
  while (!directories.empty()) {
    const std::size_t colon = directories.find(':');
    const fs::path candidate = fs::path(directories.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
    directories =
        colon == std::string_view::npos ? std::string_view{} : directories.substr(colon + 1);
  }
  return {};
}

std::string SchedconvBinary() { return SCHEDCONV_BINARY; }

std::map<std::string, std::string> OdbcDriverEnvironment(
    const fs::path& directory, const std::vector<std::string>& sqlServerDriverNames) {
  const std::string dir = kDriverDirectory;
  const std::string sqlite =
      FirstExisting({dir + "/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"});
  const std::string tds = FirstExisting({dir + "/libtdsodbc.so", "/usr/lib/odbc/libtdsodbc.so"});
  fs::create_directories(directory);
  std::string drivers = "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + sqlite + "\n";
  // Each requested name gets its own section pointing at the same FreeTDS library, so a connection
  // string can use any of them.
  for (const std::string& name : sqlServerDriverNames) {
    drivers += "\n[" + name + "]\nDescription=FreeTDS standing in for the SQL Server client\n" +
               "Driver=" + tds + "\n";
  }
  WriteFile(directory / "odbcinst.ini", drivers);
  WriteFile(directory / "odbc.ini", "");
  // FreeTDS's integrated login asks Kerberos for a ticket: a realm of its own
  // without any ticket, so that no login ever looks for the machine's realm.
  WriteFile(directory / "krb5.conf",
            "[libdefaults]\n\tdefault_realm = SCHEDCONV.INVALID\n\tdns_lookup_kdc = false\n"
            "\tdns_lookup_realm = false\n");
  // ODBCINSTINI is a bare file name because unixODBC looks it up inside ODBCSYSINI. The ticket
  // cache names a file that is not created here.
  return {{"ODBCSYSINI", directory.string()},
          {"ODBCINSTINI", "odbcinst.ini"},
          {"ODBCINI", (directory / "odbc.ini").string()},
          {"KRB5_CONFIG", (directory / "krb5.conf").string()},
          {"KRB5CCNAME", "FILE:" + (directory / "no-tickets").string()}};
}

void UseTestOdbcDrivers() {
  // Static, so the configuration files outlive the call and remain until the process exits. The
  // variables are set on the first call only.
  static const TempDir directory("schedconv-odbc");
  static const bool done = [] {
    for (const auto& [name, value] : OdbcDriverEnvironment(directory.path())) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    return true;
  }();
  (void)done;
}

void RunSqlite(const fs::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.string().c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // The message is copied and the handle closed before the assertion, because a failing ASSERT_EQ
  // returns at once. It returns from this function only; the calling test continues unless it
  // checks for the fatal failure.
  const std::string text = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text << "\n" << sql;
}

std::vector<std::string> QuerySqlite(const fs::path& database, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Opened read-only, so a missing database is reported instead of being created empty.
  if (sqlite3_open_v2(database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite normally hands back a handle even when opening fails, and it still has to be closed.
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << database;
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
    sqlite3_close(db);
    return rows;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      if (i > 0) {
        row.push_back('|');
      }
      const unsigned char* text = sqlite3_column_text(statement, i);
      // Columns are joined with a bar: 1, a null and x give 1|NULL|x. A text value of NULL reads
      // the same as a real null.
      row += text == nullptr ? "NULL" : reinterpret_cast<const char*>(text);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous_), 0);
  rlimit limit = previous_;
  // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft one
  // again without privileges.
  limit.rlim_cur = bytes;
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  struct sigaction ignore {};
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
  // Both the limit and the ignored signal carry over to children started meanwhile.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction_), 0);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &previous_);
  ::sigaction(SIGXFSZ, &previousAction_, nullptr);
}

int ClosedLoopbackPort() {
  // Bind an ephemeral port, note it, and close the socket: nothing listens.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port remains 0, which asks the kernel to pick a free one; getsockname then reads back the
  // choice.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Runs once and remembers the outcome, success being an empty string. The order matters: unsharing
// first means that the change to private propagation touches only the new namespace, and that
// change keeps later mounts from spreading back to the original one.
std::string PrivateMounts() {
  static const std::string problem = [] {
    if (::unshare(CLONE_NEWNS) != 0) {
      return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("making the mounts private: ") + std::strerror(errno);
    }
    return std::string{};
  }();
  return problem;
}

SmallFileSystem::SmallFileSystem(fs::path at, const std::string& size) : at_(std::move(at)) {
  problem_ = PrivateMounts();
  const std::string options = "size=" + size;
  if (problem_.empty() &&
      ::mount("schedconv-test", at_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    problem_ = std::string("mount -t tmpfs: ") + std::strerror(errno);
  }
}

SmallFileSystem::~SmallFileSystem() {
  // An empty problem_ means that the mount succeeded, so nothing else is ever unmounted.
  // MNT_DETACH works even while files there are still open.
  if (problem_.empty()) {
    ::umount2(at_.c_str(), MNT_DETACH);
  }
}

std::uintmax_t SmallFileSystem::UsedPages() const {
  struct statvfs info {};
  EXPECT_EQ(::statvfs(at_.c_str(), &info), 0);
  // LeaveFree multiplies page counts by this constant, so the block unit reported by the system
  // has to agree with it.
  EXPECT_EQ(info.f_frsize, kSmallFileSystemPage);
  return info.f_blocks - info.f_bfree;
}

void SmallFileSystem::LeaveFree(std::uintmax_t pages) const {
  ASSERT_GT(UsedPages() + pages, 0U) << "a tmpfs of size 0 has no limit";
  // The new size is what is in use plus what should stay free: with 3 pages used and 2 wanted, 5
  // pages. Remounting keeps the files, and the last assertion confirms that the total came out as
  // intended.
  const std::string size = "size=" + std::to_string((UsedPages() + pages) * kSmallFileSystemPage);
  ASSERT_EQ(::mount("schedconv-test", at_.c_str(), "tmpfs", MS_REMOUNT, size.c_str()), 0)
      << std::strerror(errno);
  ASSERT_EQ(UsedPages() + pages, TotalPages());
}

std::uintmax_t SmallFileSystem::TotalPages() const {
  struct statvfs info {};
  EXPECT_EQ(::statvfs(at_.c_str(), &info), 0);
  return info.f_blocks;
}

std::vector<std::string> LogEvents(const std::string& logText) {
  static const std::regex kLine(
      R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \+\d+\.\d{3} (.*)$)");
  std::vector<std::string> events;
  std::istringstream in(logText);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    // A line without the two time columns is kept in a marked form, so that stray output appears
    // in the events instead of vanishing.
    events.push_back(std::regex_match(line, match, kLine) ? match[1].str()
                                                          : "(not a log line: " + line + ")");
  }
  return events;
}

bool MatchesPattern(std::string_view text, std::string_view pattern) {
  // Matched[i][j]: the first i characters of the text match the first j of
  // the pattern.
  std::vector<std::vector<bool>> matched(text.size() + 1,
                                         std::vector<bool>(pattern.size() + 1, false));
  matched[0][0] = true;
  for (std::size_t j = 1; j <= pattern.size(); ++j) {
    // Against empty text only a pattern made up entirely of stars can match.
    matched[0][j] = pattern[j - 1] == '*' && matched[0][j - 1];
  }
  for (std::size_t i = 1; i <= text.size(); ++i) {
    for (std::size_t j = 1; j <= pattern.size(); ++j) {
      // A star either takes one more character (the row above) or stands for nothing (the column
      // before). For text ab and pattern a*, the a matches itself, the star first matches nothing
      // and then takes the b.
      matched[i][j] = pattern[j - 1] == '*'
                          ? matched[i - 1][j] || matched[i][j - 1]
                          : matched[i - 1][j - 1] && pattern[j - 1] == text[i - 1];
    }
  }
  return matched[text.size()][pattern.size()];
}

::testing::AssertionResult EventsInOrder(const std::vector<std::string>& events,
                                         const std::vector<std::string>& patterns) {
  // The position never moves back. Taking the earliest match for each pattern leaves the most
  // events for the rest, and unmatched events in between are skipped.
  std::size_t next = 0;
  for (const std::string& pattern : patterns) {
    while (next < events.size() && !MatchesPattern(events[next], pattern)) {
      ++next;
    }
    if (next == events.size()) {
      std::string listing;
      for (const std::string& event : events) {
        listing += "\n  " + event;
      }
      return ::testing::AssertionFailure() << "no event matches \"" << pattern
                                           << "\" after the ones before it; the events:" << listing;
    }
    // An event serves one pattern only, so the same pattern given twice needs two matching events.
    ++next;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace schedconv::test
