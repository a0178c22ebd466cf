// The ODBC drivers the program talks to and what differs between them, in
// one table of traits: how a connection string's value reaches each whole,
// which call hands it the string, what its connection strings end with, how
// it hands values back, and its word in the diagnostic log and the check.
// Every caller reads the traits of its driver; none asks which driver it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace schedconv {

// The drivers whose ways differ: Microsoft's SQL Server drivers (Native
// Client 11.0, ODBC Driver 17 and 18), FreeTDS, and the SQLite ODBC driver.
enum class DriverFamily { Microsoft, FreeTds, SqliteOdbc };

// How a value of a connection string is written so that the driver reads it
// back whole.
enum class ValueQuoting {
  // In braces, a closing brace inside doubled, which the driver reads as one.
  BracesDoubled,
  // In braces; the driver ends a braced value at a closing brace followed by
  // a semicolon and reads a doubled one as two, so a value holding a closing
  // brace cannot be given.
  BracesWithoutClosing,
  // As it is: the driver takes the value up to the next semicolon, braces
  // inside it as they are, and reads a value opening with a brace as braced,
  // so a value holding a semicolon or opening with a brace cannot be given.
  Bare,
};

// How a connection string is handed to the driver on POSIX: as the bytes it
// is, or as UTF-16 through the wide call, for a driver that reads the narrow
// call's characters in a character set of its own before the string can tell
// it the client's. The Windows build always makes the wide call.
enum class ConnectCall { Narrow, Wide };

struct DriverTraits {
  // What the log and the check call the driver beside the name it is
  // registered under; empty where that name says it.
  std::string_view label;
  // The name the driver is registered under, for a driver the program names
  // itself; empty for the SQL Server drivers, which are chosen by name.
  std::string_view registeredName;
  ValueQuoting quoting;
  ConnectCall connectCall;
  // What every connection string for the driver ends with, separators
  // included, after the attributes of the connection itself.
  std::string_view closingAttributes;
  // Integers and floating values are fetched as the driver's text: it
  // converts a value whose storage class is not the column's type by rules
  // of its own, so the field reads' rules are applied to its text instead.
  bool numbersAsText;
  // The driver hands floating values over as text cut short (15
  // significant digits), so that queries select them in a form that carries
  // every bit.
  bool cutsReals;
  // The driver opens any file and reads it only at the first statement: the
  // open reads the schema, so that a file that is no database fails there.
  bool readsFileLate;
  // The statement, completed by a number of milliseconds, that sets how long
  // the driver's database waits for another writer's lock; empty for a
  // server that keeps its own waits.
  std::string_view lockWaitStatement;
  // How many times the driver runs a statement that met another writer's
  // lock before it fails; the first row of a query it reads once.
  int runsAtLock;
  // SQLGetData reads a bound column's value again, whole, after a fetch that
  // cut it to the bound buffer (SQL_GD_BOUND): values of any length are then
  // fetched into bound buffers, row by row, and only a long one is read
  // again. Without it such values are read by SQLGetData alone.
  bool readsBoundValuesAgain;
};

// Seconds a connection through a driver may take to log in, a connection's
// requests and each statement may take; 0 leaves the driver's own.
struct ConnectionTimeouts {
  std::uint32_t login = 0;
  std::uint32_t connection = 0;
  std::uint32_t query = 0;
};
// The driver's own, for a database that keeps a busy timeout of its own.
inline constexpr ConnectionTimeouts kDriverTimeouts{};

// The traits of a driver: the one table, filled in one place.
const DriverTraits& TraitsOf(DriverFamily driver);

// `value` as the driver reads it back whole; empty when the driver cannot be
// given it.
std::optional<std::string> DriverQuoted(const DriverTraits& driver, std::string_view value);

// The SQLite ODBC driver's connection string for the database file at
// `databasePath`, read and written, never created; empty when the driver
// cannot be given the path.
std::string EmbeddedConnectionString(const std::string& databasePath);

}  // namespace schedconv
