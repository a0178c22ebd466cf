#include "db/EmbeddedDatabase.h"

#include "platform/Platform.h"

namespace schedconv {

std::string EmbeddedConnectionString(const std::string& databasePath) {
  // The driver takes the path as it stands up to the next semicolon; braces
  // inside it are plain characters, but a value opening with one is read as
  // braced. StepAPI=1 has the driver step through a result instead of first
  // copying all of it into text, which for a large summary would need many
  // times the memory of the rows themselves. Timeout=30000 lets a statement
  // wait at most 30 seconds for another writer's lock, as long as a command
  // may take on SQL Server, instead of the driver's own 100 seconds.
  if (databasePath.find(';') != std::string::npos || databasePath.starts_with('{')) {
    return {};
  }
  return "Driver={" + std::string(platform::kSqliteDriverName) + "};Database=" + databasePath +
         ";NoCreat=1;StepAPI=1;Timeout=30000";
}

}  // namespace schedconv
