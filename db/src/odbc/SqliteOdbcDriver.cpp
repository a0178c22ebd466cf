/*
 * Builds the connection string that opens a database file through the SQLite ODBC driver, from
 * that driver's traits.
 */
#include "db/OdbcDrivers.h"
#include "db/Quoting.h"

namespace schedconv {

std::string EmbeddedConnectionString(const std::string& databasePath) {
  const DriverTraits& driver = TraitsOf(DriverFamily::SqliteOdbc);
  const std::optional<std::string> path = DriverQuoted(driver, databasePath);
  if (!path) {
    // Empty means the path has no quoted form for this driver.
    return {};
  }
  // No separator is added before closingAttributes; it must bring its own.
  return "Driver=" + BraceQuoted(driver.registeredName) + ";Database=" + *path +
         std::string(driver.closingAttributes);
}

}  // namespace schedconv
