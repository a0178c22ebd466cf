// The embedded project database, REPORTS.sqlite: opened with SQLite's own
// library, or, where a setting asks for it, through the SQLite ODBC driver.
#pragma once

#include <string>

namespace schedconv {

enum class EmbeddedEngine {
  Library,     // SQLite's own library: the database file opened directly
  OdbcDriver,  // the SQLite ODBC driver, through the driver manager
};

// The SQLite ODBC driver's connection string for the database at
// `databasePath`; empty when the driver cannot carry the path: it reads the
// path up to the next semicolon, and a value opening with a brace as braced.
std::string EmbeddedConnectionString(const std::string& databasePath);

}  // namespace schedconv
