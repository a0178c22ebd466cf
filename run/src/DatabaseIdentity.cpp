#include "run/DatabaseIdentity.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "handoff/Notices.h"
#include "platform/DiagnosticLog.h"
#include "platform/Platform.h"

namespace schedconv {
namespace {

constexpr std::string_view kProductPrefix = "XJ";
constexpr std::string_view kVersion = "V12.0";
constexpr std::string_view kSeparator = "_";
constexpr std::string_view kProjectsWord = "Projects";
constexpr std::string_view kServerKey =
    "Software\\OrvikTech\\Orvik Tolvex Products\\40.0\\Tabulor\\InstallDir";
constexpr std::string_view kServerValue = "SQL Server Database Info";
constexpr std::size_t kServerNameCapacity = 1024;
constexpr std::string_view kSqlServerDriver = "{SQL Server Native Client 11.0}";

// Characters a database name may not carry; each becomes an underscore. The
// platform's own path separator joins them, so a tail below "Projects" reads
// the same on every platform.
constexpr std::string_view kReplacedCharacters = " \\-~!@$(){}+=";

bool Replaced(char c) {
  return kReplacedCharacters.find(c) != std::string_view::npos || c == platform::kPathSeparator;
}

// The connection attempts of one run. A connection string longer than a
// connection string may be is refused as a failed attempt; the reason is shown
// once, with the first string it refuses, since both strings of the SQL Server
// path carry the same too long names.
class ConnectionAttempts {
 public:
  explicit ConnectionAttempts(CScheduleDBHandler& handler) : handler_(handler) {}

  int Open(const std::string& connectionString, const ConnectionTimeouts& timeouts) {
    if (connectionString.empty() || !Fits(connectionString)) {
      return 0;
    }
    return handler_.OpenDatabase(connectionString, timeouts);
  }

  // The embedded database with the engine the setting names. The SQLite ODBC
  // driver cannot be given every path; the library takes any.
  int OpenEmbedded(const std::string& path) {
    const EmbeddedEngine engine = EmbeddedEngineSetting();
    if (engine == EmbeddedEngine::OdbcDriver) {
      const std::string connectionString = EmbeddedConnectionString(path);
      if (connectionString.empty()) {
        ShowRunNotice(
            "The SQLite ODBC driver cannot open " + path +
                ": its connection string cannot carry a path that holds a semicolon or begins "
                "with a brace.",
            handler_.Log());
        return 0;
      }
      if (!Fits(connectionString)) {
        return 0;
      }
    }
    return handler_.OpenEmbeddedDatabase(path, engine);
  }

 private:
  // False, after the notice when it was not shown yet, for a string too long.
  bool Fits(const std::string& connectionString) {
    if (connectionString.size() <= kMaxConnectionStringLength) {
      return true;
    }
    if (!refusalShown_) {
      refusalShown_ = true;
      ShowRunNotice("The database connection string would be longer than 511 characters (" +
                        std::to_string(connectionString.size()) +
                        "); the project directory or the database name is too long.",
                    handler_.Log());
    }
    return false;
  }

  CScheduleDBHandler& handler_;
  bool refusalShown_ = false;
};

}  // namespace

std::string ComposeDatabaseName(const std::string& computerName, const std::string& userName,
                                const std::string& longProjectDirectory) {
  std::string name;
  name.append(kProductPrefix).append(kVersion).append(kSeparator).append(computerName);
  name.append(kSeparator).append(userName);
  const std::size_t projects = longProjectDirectory.find(kProjectsWord);
  if (projects != std::string::npos) {
    name.append(longProjectDirectory, projects + kProjectsWord.size());
  }
  name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
  std::replace_if(name.begin(), name.end(), Replaced, '_');
  return name;
}

DatabaseIdentity DeriveDatabaseName(const std::string& projectDirectory) {
  DatabaseIdentity identity;
  identity.longProjectDirectory = platform::LongPathName(projectDirectory);
  identity.databaseName = ComposeDatabaseName(platform::ComputerName(), platform::UserName(),
                                              identity.longProjectDirectory);
  return identity;
}

std::string ReadServerName() {
  return platform::ReadUserRegistryString(kServerKey, kServerValue, kServerNameCapacity)
      .value_or(std::string{});
}

std::string PlainConnectionString(const std::string& serverName, const std::string& databaseName) {
  return "Driver=" + std::string(kSqlServerDriver) + "; Server=" + BraceQuoted(serverName) +
         "; Database=" + BraceQuoted(databaseName) + "; Trusted_Connection=yes";
}

std::string AttachingConnectionString(const std::string& serverName,
                                      const std::string& databaseName,
                                      const std::string& longProjectDirectory) {
  const std::string file = AttachedDatabasePath(longProjectDirectory);
  return "Driver=" + std::string(kSqlServerDriver) + "; Server=" + BraceQuoted(serverName) +
         ";AttachDbFilename=" + BraceQuoted(file) + ";Database=" + BraceQuoted(databaseName) +
         "; Trusted_Connection=yes";
}

std::string AttachedDatabasePath(const std::string& longProjectDirectory) {
  return platform::JoinPath(longProjectDirectory, "REPORTS.MDF");
}

EmbeddedEngine EmbeddedEngineSetting() {
  const char* value = std::getenv(kEmbeddedEngineVariable);  // NOLINT(concurrency-mt-unsafe)
  std::string engine = value != nullptr ? value : "";
  for (char& c : engine) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return engine == "odbc" ? EmbeddedEngine::OdbcDriver : EmbeddedEngine::Library;
}

ConnectResult ConnectProjectDatabase(CScheduleDBHandler& handler, const std::string& serverName,
                                     const std::string& databaseName,
                                     const std::string& longProjectDirectory,
                                     const std::string& projectDirectory) {
  ConnectionAttempts attempts(handler);
  platform::DiagnosticLog* const log = handler.Log();
  const std::string embedded = platform::JoinPath(projectDirectory, kEmbeddedDatabaseFile);
  std::error_code error;
  if (std::filesystem::is_regular_file(embedded, error)) {
    if (platform::Logging(log)) {
      log->Event("database: the project's own database file {}", embedded);
    }
    return attempts.OpenEmbedded(embedded) == 1 ? ConnectResult::Opened : ConnectResult::Failed;
  }
  if (platform::Logging(log)) {
    log->Event("database: {} on the server {}, else the file {} attached to it", databaseName,
               serverName.empty() ? "(none named)" : serverName,
               AttachedDatabasePath(longProjectDirectory));
  }
  if (attempts.Open(PlainConnectionString(serverName, databaseName), kSqlServerTimeouts) == 1) {
    return ConnectResult::Opened;
  }
  if (attempts.Open(AttachingConnectionString(serverName, databaseName, longProjectDirectory),
                    kSqlServerTimeouts) == 1) {
    return ConnectResult::OpenedByAttaching;
  }
  return ConnectResult::Failed;
}

}  // namespace schedconv
