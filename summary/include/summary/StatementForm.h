// Which form of the summary extraction's statements a connection takes: as
// written for SQL Server, or SQLite's, where the two differ (the area flag
// updates, the calendar and title queries). Chosen by the kind of database
// the connection reached, never by the database's path.
#pragma once

#include "db/CScheduleDBHandler.h"

namespace schedconv {

enum class StatementForm { SqlServer, Sqlite };

inline StatementForm StatementFormOf(const CScheduleDBHandler& handler) {
  return handler.Database().Kind() == DatabaseKind::Sqlite ? StatementForm::Sqlite
                                                           : StatementForm::SqlServer;
}

}  // namespace schedconv
