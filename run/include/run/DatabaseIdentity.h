// The project database's name, the server that holds it, and the way the run
// connects to it.
#pragma once

#include <string>

#include "db/CScheduleDBHandler.h"
#include "db/EmbeddedDatabase.h"
#include "db/Quoting.h"

namespace schedconv {

struct DatabaseIdentity {
  std::string databaseName;
  std::string longProjectDirectory;
};

// The name from the computer, the user and the directory below "Projects".
DatabaseIdentity DeriveDatabaseName(const std::string& projectDirectory);
// The part that only depends on its inputs, for the given machine values.
std::string ComposeDatabaseName(const std::string& computerName, const std::string& userName,
                                const std::string& longProjectDirectory);

// The SQL Server name from the user's registry; empty when missing.
std::string ReadServerName();

// <long project directory>/REPORTS.MDF: the file the second connection
// attaches to the server.
std::string AttachedDatabasePath(const std::string& longProjectDirectory);

std::string PlainConnectionString(const std::string& serverName, const std::string& databaseName);
std::string AttachingConnectionString(const std::string& serverName,
                                      const std::string& databaseName,
                                      const std::string& longProjectDirectory);
// The embedded database file that stands in for SQL Server.
inline constexpr const char* kEmbeddedDatabaseFile = "REPORTS.sqlite";

// The setting that names the engine of the embedded database: "odbc" (in any
// case) has it reached through the SQLite ODBC driver, for the tests and the
// benchmark of that path; anything else, or nothing, opens it with SQLite's
// own library.
inline constexpr const char* kEmbeddedEngineVariable = "SCHEDCONV_EMBEDDED_ENGINE";
EmbeddedEngine EmbeddedEngineSetting();
inline constexpr std::size_t kMaxConnectionStringLength = 511;

enum class ConnectResult { Failed, Opened, OpenedByAttaching };

ConnectResult ConnectProjectDatabase(CScheduleDBHandler& handler, const std::string& serverName,
                                     const std::string& databaseName,
                                     const std::string& longProjectDirectory,
                                     const std::string& projectDirectory);

}  // namespace schedconv
