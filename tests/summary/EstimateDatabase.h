// A project database for the summary tests: an SQLite file in a temporary
// directory holding the estimate tables, and a handler connected to it with
// the engine under test, with the directory as project directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "db/CScheduleDBHandler.h"
#include "db/EmbeddedDatabase.h"
#include "support/TestSupport.h"

namespace schedconv::test {

class EstimateDatabase {
 public:
  // Creates the estimate tables, runs `fixture` on them and connects.
  explicit EstimateDatabase(const std::string& fixture = "");

  [[nodiscard]] CScheduleDBHandler& Handler() { return handler_; }
  [[nodiscard]] const std::filesystem::path& Directory() const { return directory_.path(); }
  [[nodiscard]] const std::filesystem::path& File() const { return file_; }

  // Runs SQL on the database file beside the handler's connection.
  void Run(const std::string& sql) const { RunSqlite(file_, sql); }
  [[nodiscard]] std::vector<std::string> Query(const std::string& sql) const {
    return QuerySqlite(file_, sql);
  }
  // Every row of SUMSPN, all 19 columns, sorted by all of them.
  [[nodiscard]] std::vector<std::string> SummaryRows() const;

 private:
  TempDir directory_{"schedconv-summary"};
  std::filesystem::path file_;
  CScheduleDBHandler handler_;
};

// The engine the tests open the database with: the program's own setting,
// SCHEDCONV_EMBEDDED_ENGINE, so that the same tests run once per engine.
EmbeddedEngine EngineUnderTest();

// The schema of the estimate tables G, J, QSum and C.
std::string EstimateSchema();

}  // namespace schedconv::test
