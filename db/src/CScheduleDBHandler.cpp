#include "db/CScheduleDBHandler.h"

#include <algorithm>
#include <cstring>

#include "db/Quoting.h"

namespace schedconv {

// Switches to master, takes the database to single-user mode with immediate
// rollback and detaches it. The name reaches sp_detach_db as a Unicode string
// literal rather than a bound parameter: with a parameter the drivers send the
// batch through sp_executesql, whose USE ends with it, and the session would
// still hold the database it is detaching. The batch has no limit of its
// own, so that every name a connection opens with also detaches.
std::string DetachBatchText(const std::string& databaseName) {
  return "USE master; ALTER DATABASE " + BracketQuoted(databaseName) +
         " SET SINGLE_USER WITH ROLLBACK IMMEDIATE; EXEC master.dbo.sp_detach_db @dbname = N" +
         ApostropheQuoted(databaseName);
}

int CScheduleDBHandler::OpenDatabase(const std::string& connectionString,
                                     const ConnectionTimeouts& timeouts, DriverFamily driver) {
  return database_.Open(connectionString, "", "", timeouts, driver);
}

int CScheduleDBHandler::OpenEmbeddedDatabase(const std::string& databasePath,
                                             EmbeddedEngine engine) {
  return database_.OpenEmbedded(databasePath, engine);
}

void CScheduleDBHandler::CloseDatabase() { database_.Close(); }

int CScheduleDBHandler::DetachDatabase(const std::string& databaseName) {
  constexpr StepName kDetach{"detach"};
  return database_.Execute(kDetach, DetachBatchText(databaseName));
}

void CScheduleDBHandler::SetProjectDirectory(const std::string& directory) {
  const std::size_t length = std::min(directory.size(), projectDirectory_.size() - 1);
  projectDirectory_.fill('\0');
  std::memcpy(projectDirectory_.data(), directory.data(), length);
}

}  // namespace schedconv
