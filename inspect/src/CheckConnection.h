// How the project check reaches a project's database: the same choice and
// the same connection as the converter's, through the run's and the database
// layer's own operations. This is the one place of schedconv-inspect that
// knows how.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/CScheduleDBHandler.h"
#include "db/FieldValue.h"

namespace schedconv::inspect {

struct DatabaseChoice {
  bool embedded = false;     // the project holds its own database file
  std::string embeddedPath;  // that file (where this user's own links lead)
  bool foreignLink = false;  // another user's link stands in its place: it is not followed
  std::string serverName;    // otherwise: the SQL Server and the database on it
  std::string databaseName;
  std::string longProjectDirectory;
  std::string attachPath;  // the database file attached when the server does not know it
};

DatabaseChoice ChooseDatabase(const std::string& projectDirectory);

struct ConnectionAttempt {
  std::string what;
  bool opened = false;
  std::string why;  // in words, when it did not open
};

struct OpenOutcome {
  bool opened = false;
  std::vector<ConnectionAttempt> attempts;
  bool attached = false;  // opened by attaching the database file to the server
  std::string driver;     // the SQL Server driver chosen, in words; empty for the embedded one
  bool driverInstalled = false;
};

// Opens the database as the converter does.
OpenOutcome OpenProjectDatabase(CScheduleDBHandler& handler, const DatabaseChoice& choice,
                                const std::string& projectDirectory);

// Detaches a database the connection attached, so that the server is left as
// it was found. True when detached.
bool DetachAgain(CScheduleDBHandler& handler, const DatabaseChoice& choice);

// The rows of a query, each value as text ("" for null); nothing when the
// query cannot be opened or read, with the embedded database's kind of
// failure in `problem` (when given) when it could not be opened.
std::optional<std::vector<std::vector<std::string>>> QueryRows(
    CScheduleDBHandler& handler, const std::string& query, const std::vector<std::string>& columns,
    EmbeddedProblem* problem = nullptr);

}  // namespace schedconv::inspect
