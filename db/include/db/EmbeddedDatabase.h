// The embedded project database, REPORTS.sqlite: opened with SQLite's own
// library, or, where a setting asks for it, through the SQLite ODBC driver
// (its connection string in OdbcDrivers.h).
#pragma once

namespace schedconv {

enum class EmbeddedEngine {
  Library,     // SQLite's own library: the database file opened directly
  OdbcDriver,  // the SQLite ODBC driver, through the driver manager
};

// What keeps the embedded database from being opened, read or written, as
// SQLite's library tells it, in the kinds a user can act on.
enum class EmbeddedProblem {
  None,            // no failure of the library, or one of another kind
  CannotOpen,      // the library cannot open the file at all
  NotADatabase,    // its first bytes are not SQLite's header
  DamagedHeader,   // it begins as an SQLite database does; the rest of its header is damaged
  Damaged,         // its header is sound, its schema or its pages are not
  Locked,          // another connection held a lock for longer than the wait
  FolderReadOnly,  // the file may be written but not its folder: no journal can be made there
  ReadOnly,        // the file may not be written
};

}  // namespace schedconv
