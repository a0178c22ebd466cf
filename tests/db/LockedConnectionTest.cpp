// The project database held by another writer: a statement and a query each
// wait for the lock as long on either engine and then fail with the engine's
// word for it; once the lock is gone the same connection goes on. The wait
// makes these tests slow; their outcome does not depend on how long it takes,
// as the lock is held throughout, and how long each engine waits is read from
// the sleeps it asks for, not from a clock.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SqliteFixture.h"
#include "db/CScheduleDatabase.h"
#include "db/CScheduleRecordset.h"
#include "support/TestSupport.h"

namespace schedconv {
namespace {

constexpr test::Refusal kLocked{5, "database is locked", "database is locked", 5};

// Another writer's exclusive transaction, from construction to destruction:
// the sqlite3 shell begins it and holds it until its input ends. The writer is
// another process, as it is in use; a connection of this process would not
// lock out an engine that keeps its own account of the process's locks (the
// SQLite ODBC driver's library beside the one compiled into the program).
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::filesystem::path& file) {
    const std::string shell = test::FindProgram("sqlite3");
    if (shell.empty()) {
      ADD_FAILURE() << "the sqlite3 shell is not installed (Debian's sqlite3 package brings it)";
      return;
    }
    std::array<int, 2> toShell{-1, -1};
    std::array<int, 2> fromShell{-1, -1};
    if (::pipe2(toShell.data(), O_CLOEXEC) != 0 || ::pipe2(fromShell.data(), O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe to the sqlite3 shell";
      return;
    }
    input_ = toShell[1];
    Spawn(shell, file, toShell[0], fromShell[1]);
    ::close(toShell[0]);
    ::close(fromShell[1]);
    // .bail ends the shell when the transaction cannot begin, so "locked"
    // comes only with the lock held.
    const std::string commands = ".bail on\nBEGIN EXCLUSIVE;\n.print locked\n";
    EXPECT_EQ(::write(input_, commands.data(), commands.size()),
              static_cast<ssize_t>(commands.size()));
    EXPECT_EQ(ReadFirstLine(fromShell[0]), "locked\n") << "the shell did not take the lock";
  }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  ~ExclusiveLock() {
    // The end of its input ends the shell, and the transaction with it.
    if (input_ >= 0) {
      ::close(input_);
    }
    if (child_ > 0) {
      int status = 0;
      ::waitpid(child_, &status, 0);
    }
  }

 private:
  void Spawn(const std::string& shell, const std::filesystem::path& file, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    std::string program = shell;
    std::string batch = "-batch";
    std::string database = file.string();
    std::array<char*, 4> argv{program.data(), batch.data(), database.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&child_, shell.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  // What the shell writes up to the end of its first line, or until it ends.
  static std::string ReadFirstLine(int fd) {
    std::string text;
    std::array<char, 64> buffer{};
    while (text.find('\n') == std::string::npos) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) {
        break;
      }
      text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
  }

  int input_ = -1;
  pid_t child_ = -1;
};

class LockedDatabaseTest : public test::EngineTest {};

TEST_P(LockedDatabaseTest, AStatementFailsWithTheLockAndTheConnectionGoesOn) {
  CScheduleDatabase database;
  ASSERT_EQ(Open(database), 1);
  {
    const ExclusiveLock lock(database_);
    EXPECT_EQ(database.Execute("INSERT INTO t VALUES (1, 'x')"), 0);
  }
  EXPECT_EQ(database.ReportText(), ReportOf(kLocked, "INSERT INTO t VALUES (1, 'x')"));
  EXPECT_EQ(database.Execute("INSERT INTO t VALUES (2, 'y')"), 1);
  EXPECT_EQ(test::QuerySqlite(database_, "SELECT id FROM t"), std::vector<std::string>{"2"});
}

TEST_P(LockedDatabaseTest, AQueryFailsWithTheLockShownOnce) {
  CScheduleDatabase database;
  ASSERT_EQ(Open(database), 1);
  CScheduleRecordset recordset(database);
  testing::internal::CaptureStderr();
  {
    const ExclusiveLock lock(database_);
    EXPECT_EQ(recordset.Open("SELECT id FROM t"), 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), ReportOf(kLocked, "SELECT id FROM t") + "\n");
  EXPECT_EQ(recordset.Open("SELECT id FROM t"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, LockedDatabaseTest, testing::ValuesIn(test::kEngines),
                         test::EngineTestName);

// ---------------------------------------------------------------- how long each waits

// The milliseconds of sleep a traced process asked for (strace's record of
// its nanosleep and write calls) before it wrote the line "opened" and
// between that line and the line that begins with "ended": what the busy
// handlers asked for, whatever the sleeps took.
struct RequestedSleeps {
  long long beforeOpened = 0;
  long long beforeEnded = 0;
  bool marked = false;  // both lines were written
};

RequestedSleeps SleepsOfTrace(const std::string& trace) {
  const std::regex sleep(R"(nanosleep\(.*\{tv_sec=([0-9]+), tv_nsec=([0-9]+)\})");
  RequestedSleeps sleeps;
  long long* phase = &sleeps.beforeOpened;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (line.find(R"(write(2, "opened\n")") != std::string::npos) {
      phase = &sleeps.beforeEnded;
    } else if (line.find(R"(write(2, "ended )") != std::string::npos) {
      sleeps.marked = phase == &sleeps.beforeEnded;
      break;
    } else if (std::regex_search(line, match, sleep)) {
      *phase += std::stoll(match[1]) * 1000 + std::stoll(match[2]) / 1000000;
    }
  }
  return sleeps;
}

struct LockWaitCase {
  EmbeddedEngine engine;
  const char* kind;  // "statement" or "query"
  const char* sql;
  long long waited;  // milliseconds of sleep asked for
};

void PrintTo(const LockWaitCase& c, std::ostream* out) {
  *out << test::EngineName(c.engine) << " " << c.kind;
}

std::string LockWaitCaseName(const testing::TestParamInfo<LockWaitCase>& info) {
  return test::EngineName(info.param.engine) +
         (std::string(info.param.kind) == "query" ? "Query" : "Statement");
}

class LockWaitTest : public testing::TestWithParam<LockWaitCase> {
 protected:
  void SetUp() override {
    test::UseTestOdbcDrivers();
    test::RunSqlite(database_, "CREATE TABLE t (id INTEGER, name TEXT);");
  }

  test::TempDir directory_{"schedconv-db"};
  std::filesystem::path database_ = directory_.path() / "REPORTS.sqlite";
};

// 30 seconds on either engine, for a statement and for a query; the open
// meets the lock at once and leaves it to them. (Through the SQLite ODBC
// driver a statement is two runs of 15 seconds, with the driver's own pause
// of 10 ms between them.)
TEST_P(LockWaitTest, EachEngineWaitsAsLongForAStatementAndAQuery) {
  const LockWaitCase& c = GetParam();
  if (test::FindProgram("strace").empty()) {
    GTEST_SKIP() << "strace is not installed (Debian's strace package brings it)";
  }
  const std::filesystem::path trace = directory_.path() / "trace";
  std::map<std::string, std::string> environment;
  if (std::getenv("ASAN_OPTIONS") != nullptr) {
    environment["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker cannot run under strace
  }
  test::ProcessResult result;
  {
    const ExclusiveLock lock(database_);
    result = test::RunProcess(test::FindProgram("strace"),
                              {"-qq", "-e", "trace=nanosleep,clock_nanosleep,write", "-e",
                               "signal=none", "-o", trace.string(), SCHEDCONV_LOCK_WAIT_CLIENT,
                               c.engine == EmbeddedEngine::OdbcDriver ? "odbc" : "library",
                               database_.string(), c.kind, c.sql},
                              environment);
  }
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("ended 0\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(test::ReportOf(c.engine, kLocked, c.sql)), std::string::npos)
      << result.err;
  const RequestedSleeps sleeps = SleepsOfTrace(test::ReadFile(trace));
  ASSERT_TRUE(sleeps.marked) << test::ReadFile(trace);
  EXPECT_EQ(sleeps.beforeEnded, c.waited);
  EXPECT_LT(sleeps.beforeOpened, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockWaitTest,
    testing::Values(LockWaitCase{EmbeddedEngine::Library, "statement",
                                 "INSERT INTO t VALUES (1, 'x')", 30000},
                    LockWaitCase{EmbeddedEngine::Library, "query", "SELECT id FROM t", 30000},
                    LockWaitCase{EmbeddedEngine::OdbcDriver, "statement",
                                 "INSERT INTO t VALUES (1, 'x')", 30010},
                    LockWaitCase{EmbeddedEngine::OdbcDriver, "query", "SELECT id FROM t", 30000}),
    LockWaitCaseName);

}  // namespace
}  // namespace schedconv
