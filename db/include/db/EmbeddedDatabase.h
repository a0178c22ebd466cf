// The embedded project database, REPORTS.sqlite: opened with SQLite's own
// library, or, where a setting asks for it, through the SQLite ODBC driver
// (its connection string in OdbcDrivers.h).
#pragma once

namespace schedconv {

enum class EmbeddedEngine {
  Library,     // SQLite's own library: the database file opened directly
  OdbcDriver,  // the SQLite ODBC driver, through the driver manager
};

}  // namespace schedconv
