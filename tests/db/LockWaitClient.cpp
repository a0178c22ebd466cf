// One statement or one query on the embedded database, for a test that traces
// what an engine does while another writer holds the database locked:
//
//   db_lock_wait_client library|odbc DATABASE statement|query SQL
//
// Writes "opened" to standard error once the database is open and "ended N"
// once the statement or the query has ended (N its result, 1 or 0), each in
// one write, so that a trace of the process shows which of its calls came
// between them. A query that fails shows its report there too.
#include <unistd.h>

#include <string>
#include <string_view>

#include "db/CScheduleDatabase.h"
#include "db/CScheduleRecordset.h"
#include "db/EmbeddedDatabase.h"

namespace {

void Mark(std::string_view text) {
  const std::string line = std::string(text) + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace schedconv;
  if (argc != 5) {
    Mark("usage: db_lock_wait_client library|odbc DATABASE statement|query SQL");
    return 2;
  }
  const std::string_view engineName = argv[1];
  const std::string_view kind = argv[3];
  const std::string sql = argv[4];
  const EmbeddedEngine engine =
      engineName == "odbc" ? EmbeddedEngine::OdbcDriver : EmbeddedEngine::Library;
  CScheduleDatabase database;
  if (database.OpenEmbedded(argv[2], engine) == 0) {
    Mark("not opened");
    return 1;
  }
  Mark("opened");
  int result = 0;
  if (kind == "query") {
    CScheduleRecordset recordset(database);
    result = recordset.Open(sql);
  } else {
    result = database.Execute(sql);
  }
  Mark("ended " + std::to_string(result));
  if (kind != "query" && result == 0) {
    Mark(database.ReportText());
  }
  return 0;
}
