// The run's database object: the connection, an idle recordset of its own and
// a copy of the project directory. Every database step of the run works on it.
#pragma once

#include <array>
#include <string>

#include "db/CScheduleDatabase.h"
#include "db/CScheduleRecordset.h"

namespace schedconv {

class CScheduleDBHandler {
 public:
  // `log`: the diagnostic log of the run, which the database's statements,
  // queries and connections write to; none when null.
  explicit CScheduleDBHandler(platform::DiagnosticLog* log = nullptr) {
    database_.SetDiagnosticLog(log);
  }
  CScheduleDBHandler(const CScheduleDBHandler&) = delete;
  CScheduleDBHandler& operator=(const CScheduleDBHandler&) = delete;
  virtual ~CScheduleDBHandler() = default;

  // 1 opened, 0 failed (silently); the timeouts hold for the connection and
  // its statements, the connection is made as the traits of `driver` ask.
  int OpenDatabase(const std::string& connectionString,
                   const ConnectionTimeouts& timeouts = kDriverTimeouts,
                   DriverFamily driver = DriverFamily::Microsoft);
  // The embedded database file with the engine asked for; 1 opened, 0 failed
  // (silently).
  int OpenEmbeddedDatabase(const std::string& databasePath, EmbeddedEngine engine);
  // Closes the connection when open; raises CScheduleError when that fails.
  void CloseDatabase();
  // Detaches the attached project database from its server; the statement
  // executor's result.
  int DetachDatabase(const std::string& databaseName);

  // Copies the project directory, at most 259 characters, always terminated.
  void SetProjectDirectory(const std::string& directory);
  [[nodiscard]] const char* ProjectDirectory() const { return projectDirectory_.data(); }

  [[nodiscard]] CScheduleDatabase& Database() { return database_; }
  [[nodiscard]] const CScheduleDatabase& Database() const { return database_; }
  [[nodiscard]] platform::DiagnosticLog* Log() const { return database_.Log(); }

 private:
  // Member order fixes construction and destruction: the connection outlives
  // the recordset.
  CScheduleDatabase database_;
  CScheduleRecordset recordset_;
  std::array<char, 260> projectDirectory_{};
};

// The detach batch: switch to master, single-user with immediate rollback,
// sp_detach_db with the name as a Unicode string literal, so that the batch
// runs as a plain batch, whatever the length of the name.
std::string DetachBatchText(const std::string& databaseName);

}  // namespace schedconv
