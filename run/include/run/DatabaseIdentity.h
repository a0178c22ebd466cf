// The project database's name, the server that holds it, and the way the run
// connects to it.
#pragma once

#include <string>
#include <string_view>

#include "db/CScheduleDBHandler.h"
#include "db/EmbeddedDatabase.h"
#include "db/OdbcDrivers.h"
#include "db/Quoting.h"
#include "db/SqlServerClient.h"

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

// The key below HKEY_CURRENT_USER of the SQL Server's values, and the value
// that names the server.
inline constexpr std::string_view kServerKey =
    "Software\\OrvikTech\\Orvik Tolvex Products\\40.0\\Tabulor\\InstallDir";
inline constexpr const char* kServerValue = "SQL Server Database Info";

// The SQL Server name from the user's registry; empty when missing.
std::string ReadServerName();

// <long project directory>/REPORTS.MDF: the file the second connection
// attaches to the server.
std::string AttachedDatabasePath(const std::string& longProjectDirectory);

// The SQL Server client the connections go through: the driver chosen and
// whether the user asked for the server's certificate to be taken unchecked.
struct SqlServerClientChoice {
  SqlServerDriver driver;
  bool trustServerCertificate = false;
};

// The registry values beside the server name: "SQL Server ODBC Driver" names
// the driver looked for first; "SQL Server Trust Server Certificate" = "yes"
// takes the server's certificate without checking it.
inline constexpr const char* kDriverValueName = "SQL Server ODBC Driver";
inline constexpr const char* kTrustCertificateValueName = "SQL Server Trust Server Certificate";
// The driver and the certificate setting from the registry and the drivers
// this machine has.
SqlServerClientChoice ChooseSqlServerClient();
// Whether a value of kTrustCertificateValueName asks for the certificate to
// be taken unchecked.
bool TrustsServerCertificate(std::string_view value);

// The two connection strings; empty when the driver cannot carry a value.
std::string PlainConnectionString(const SqlServerClientChoice& client,
                                  const std::string& serverName, const std::string& databaseName);
std::string AttachingConnectionString(const SqlServerClientChoice& client,
                                      const std::string& serverName,
                                      const std::string& databaseName,
                                      const std::string& longProjectDirectory);

// The driver chosen, whether it is installed, and the names looked for, in
// words, for the diagnostic log and the project check.
std::string SqlServerClientText(const SqlServerClientChoice& client);

// Why a connection to `serverName` through the chosen driver did not open, in
// words, for the diagnostic log and the project check.
std::string ConnectionFailureText(ConnectionFailureCause cause, const SqlServerDriver& driver,
                                  const std::string& serverName);
// What keeps the embedded database at `databasePath` from being opened, read
// or written, in words, for the diagnostic log and the project check; empty
// for EmbeddedProblem::None.
std::string EmbeddedProblemText(EmbeddedProblem problem, const std::string& databasePath);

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

// What the attempts of a connection found, for the project check.
struct ConnectionReport {
  SqlServerClientChoice client;
  bool refused = false;  // the driver cannot be given the names: nothing was tried
  ConnectionFailureCause plain = ConnectionFailureCause::Unknown;
  ConnectionFailureCause attaching = ConnectionFailureCause::Unknown;
  // Why an attempt was not made, when a name it would give the server holds
  // bytes that are no characters; empty when it was made.
  std::string plainNotMade;
  std::string attachingNotMade;
  // Why the project's own database did not open.
  EmbeddedProblem embedded = EmbeddedProblem::None;
};

// The embedded database when the project has one; otherwise the plain
// connection to the server, then the attaching one. `report`, when given,
// receives what the SQL Server attempts found.
ConnectResult ConnectProjectDatabase(CScheduleDBHandler& handler, const std::string& serverName,
                                     const std::string& databaseName,
                                     const std::string& longProjectDirectory,
                                     const std::string& projectDirectory,
                                     ConnectionReport* report = nullptr);

}  // namespace schedconv
