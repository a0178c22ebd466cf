// The SQL Server client the machine has: which ODBC driver the connections
// name, how that driver reads a connection string's values back, and why a
// connection to the server did not open, in words a user can act on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/OdbcDrivers.h"

namespace schedconv {

// SQL Server: 15 seconds to log in, 30 for a command, as the database library
// the system was designed around gives them; a server that accepts and never
// answers ends the attempt instead of holding the run for ever.
inline constexpr ConnectionTimeouts kSqlServerTimeouts{15, 30, 30};

// The SQL Server drivers looked for after the one the registry names, in
// this order: the client the connections were made for, then the two that
// replace it on machines set up today.
inline constexpr std::array<std::string_view, 3> kSqlServerDriverNames{
    "SQL Server Native Client 11.0", "ODBC Driver 18 for SQL Server",
    "ODBC Driver 17 for SQL Server"};

// A driver the driver manager lists as installed: its name and its library.
struct InstalledDriver {
  std::string name;
  std::string library;
};

// Every driver the driver manager lists (SQLDrivers), in its order; none when
// it cannot be asked.
std::vector<InstalledDriver> InstalledOdbcDrivers();

struct SqlServerDriver {
  std::string name;                         // the driver the connections name
  std::vector<std::string> namesLookedFor;  // in the order they were looked for
  bool installed = false;                   // the driver manager lists `name`
  // The driver behind the name, told by its library: FreeTDS's, whatever
  // name it is registered under, or one of Microsoft's.
  DriverFamily family = DriverFamily::Microsoft;

  [[nodiscard]] const DriverTraits& traits() const { return TraitsOf(family); }
};

// The first of `namedDriver` (when not empty) and kSqlServerDriverNames that
// is installed; when none is, the first name looked for, not installed.
SqlServerDriver ChooseSqlServerDriver(std::string_view namedDriver,
                                      std::span<const InstalledDriver> installed);
// The same with the drivers this machine lists.
SqlServerDriver ChooseSqlServerDriver(std::string_view namedDriver);

// The attributes a connection string for `driver` ends with beyond the common
// ones, each after "; ": the certificate left unchecked when the user asked
// for it, then those the driver's traits close every string with.
std::string DriverAttributes(const SqlServerDriver& driver, bool trustServerCertificate);

// SQL Server's names (of a database among them) hold at most this many characters.
inline constexpr std::size_t kMaxSqlServerNameLength = 128;
// The length of a name as the server counts its characters.
std::size_t SqlServerNameLength(std::string_view name);
// A name with each byte that is no character of the program's texts (on
// POSIX: no part of well-formed UTF-8) written as \xHH; nothing when every
// byte is one. SQL Server's names are characters, so no driver can give the
// server a name that holds such a byte.
std::optional<std::string> NameWithStrayBytesShown(std::string_view name);

// Why a connection did not open, from what the driver manager and the driver
// reported.
enum class ConnectionFailureCause {
  Unknown,
  NoDriver,
  ServerNotFound,
  LoginRefused,
  CertificateNotTrusted,
  TimedOut,
};

// One diagnostic record of a failed connection.
struct ConnectionDiagnostic {
  std::string sqlState;
  std::int32_t nativeError = 0;
  std::string message;
};

// The cause the records of a failed connection name (SQLSTATE, the server's
// and the drivers' native error numbers, and the certificate's own word);
// Unknown when they name none of the causes.
ConnectionFailureCause ClassifyConnectionFailure(std::span<const ConnectionDiagnostic> records);

}  // namespace schedconv
