#include "db/OdbcDrivers.h"

#include <array>
#include <cstddef>

#include "db/Quoting.h"

namespace schedconv {
namespace {

// The name the SQLite ODBC driver is registered under: by Debian's
// libsqliteodbc in /etc/odbcinst.ini, by the driver's own installer on
// Windows.
#ifdef _WIN32
constexpr std::string_view kSqliteOdbcName = "SQLite3 ODBC Driver";
#else
constexpr std::string_view kSqliteOdbcName = "SQLite3";
#endif

// One row per DriverFamily, in its order.
constexpr std::array<DriverTraits, 3> kDrivers{{
    // Microsoft's drivers read a doubled closing brace as one and the
    // program's characters from either call.
    {.label = "",
     .registeredName = "",
     .quoting = ValueQuoting::BracesDoubled,
     .connectCall = ConnectCall::Narrow,
     .closingAttributes = "",
     .numbersAsText = false,
     .cutsReals = false,
     .readsFileLate = false,
     .lockWaitStatement = "",
     .runsAtLock = 1,
     .readsBoundValuesAgain = false},
    // FreeTDS reads a narrow connection string as ISO-8859-1 whatever its
    // ClientCharset says (a folder Müller reaches the server as MÃ¼ller): the
    // wide call hands it the characters themselves, and ClientCharset tells it
    // the character set of the texts of every later call.
    {.label = "FreeTDS",
     .registeredName = "",
     .quoting = ValueQuoting::BracesWithoutClosing,
     .connectCall = ConnectCall::Wide,
     .closingAttributes = "; ClientCharset=UTF-8",
     .numbersAsText = false,
     .cutsReals = false,
     .readsFileLate = false,
     .lockWaitStatement = "",
     .runsAtLock = 1,
     .readsBoundValuesAgain = false},
    // The SQLite ODBC driver. NoCreat=1: a missing file is a failed open.
    // StepAPI=1 has the driver step through a result instead of first copying
    // all of it into text, which for a large summary would need many times
    // the memory of the rows themselves.
    //
    // Another writer's lock: the driver waits for it with a busy handler of
    // its own, for the Timeout given (with 0 the wait had not ended after five
    // minutes), in steps of 10 ms, and already while it connects; and it runs a statement that met
    // the lock a second time, 10 ms after the first. Timeout=1 holds the open
    // to one step, so that a lock is met there at once, as the library's open
    // meets it, and left to the statements. Each statement then waits by
    // SQLite's own busy timeout, set by the pragma: the engine gives it the
    // wait divided by the runs, so that a statement and a query each wait as
    // long as on the library.
    {.label = "SQLite ODBC",
     .registeredName = kSqliteOdbcName,
     .quoting = ValueQuoting::Bare,
     .connectCall = ConnectCall::Narrow,
     .closingAttributes = ";NoCreat=1;StepAPI=1;Timeout=1",
     .numbersAsText = true,
     .cutsReals = true,
     .readsFileLate = true,
     .lockWaitStatement = "PRAGMA busy_timeout = ",
     .runsAtLock = 2,
     .readsBoundValuesAgain = true},
}};

}  // namespace

const DriverTraits& TraitsOf(DriverFamily driver) {
  return kDrivers.at(static_cast<std::size_t>(driver));
}

std::optional<std::string> DriverQuoted(const DriverTraits& driver, std::string_view value) {
  switch (driver.quoting) {
    case ValueQuoting::BracesDoubled:
      return BraceQuoted(value);
    case ValueQuoting::BracesWithoutClosing:
      if (value.find('}') != std::string_view::npos) {
        return std::nullopt;
      }
      return "{" + std::string(value) + "}";
    case ValueQuoting::Bare:
      if (value.find(';') != std::string_view::npos || value.starts_with('{')) {
        return std::nullopt;
      }
      return std::string(value);
  }
  return std::nullopt;
}

}  // namespace schedconv
