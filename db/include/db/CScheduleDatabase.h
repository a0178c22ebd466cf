// The run's one link to the project database: a connection opened through
// ODBC with a connection string, or to the embedded database file, executing
// statements.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/EmbeddedDatabase.h"
#include "db/OdbcDrivers.h"
#include "db/ScheduleError.h"
#include "db/SqlServerClient.h"

namespace schedconv::platform {
class DiagnosticLog;
class LogStopwatch;
class Utf8CharacterType;
}  // namespace schedconv::platform

namespace schedconv {

class DatabaseConnection;  // the open engine, shared with the recordsets bound to it
class DatabaseEngine;

// How bound text parameters reach the server.
enum class TextParameterType { Text, UnicodeText };

// The step of the run a statement or query belongs to, as the diagnostic log
// names it ("reset area flags", "summary step 3").
struct StepName {
  std::string_view text;
};
// A statement or query run outside the steps of the run.
inline constexpr StepName kNoStep{"without a step"};

// A statement and the values of its parameter markers.
struct BoundStatement {
  std::string sql;
  std::span<const std::string> parameters;
};

// The kind of database an open connection reached, decided once when it
// opened: SQL Server, or SQLite (the embedded database, through either
// engine). It decides the forms of the statements written for it.
enum class DatabaseKind { None, SqlServer, Sqlite };

class CScheduleDatabase {
 public:
  // A closed connection; never reports.
  CScheduleDatabase();
  CScheduleDatabase(const CScheduleDatabase&) = delete;
  CScheduleDatabase& operator=(const CScheduleDatabase&) = delete;
  // Closes when open and frees the handles; never raises.
  virtual ~CScheduleDatabase();

  // Through ODBC: 1 opened, 0 failed (silently). Closes an open connection
  // first; an error raised by that close reaches the caller. The timeouts
  // hold for the connection and every statement on it; the connection is
  // made as the traits of `driver`, the driver the string names, ask.
  int Open(const std::string& connectionString, const std::string& userName,
           const std::string& password, const ConnectionTimeouts& timeouts = kDriverTimeouts,
           DriverFamily driver = DriverFamily::Microsoft);
  // The embedded database file at `databasePath` with the engine asked for,
  // as Open: read and written, never created, so that a missing or unopenable
  // file is a failed open.
  int OpenEmbedded(const std::string& databasePath, EmbeddedEngine engine);
  // Why the last Open through ODBC did not open, as its diagnostics name it;
  // Unknown before the first and after one that opened.
  [[nodiscard]] ConnectionFailureCause OpenFailureCause() const { return openFailureCause_; }
  // The kind of the most recent failure of an open of the embedded database
  // with SQLite's library, or of a statement on it; None before one and for
  // failures of other kinds and engines.
  [[nodiscard]] EmbeddedProblem LastEmbeddedProblem() const { return embeddedProblem_; }
  // 1 when open. Raises CScheduleError when the platform fails to tell.
  int IsOpen() const;
  // Closes when open. Raises CScheduleError when the platform fails.
  void Close();

  // Executes a statement that returns no rows (or a batch of them). 1 on
  // success; 0 on failure, with the error report in ReportText().
  int Execute(const std::string& sql);
  // The same with bound text parameters, one per '?' of the statement.
  int Execute(const std::string& sql, std::span<const std::string> parameters,
              TextParameterType type = TextParameterType::Text);
  // The same for a step of the run: the diagnostic log shows the statement
  // under the step's name, with its time, the rows it changed, and for a
  // failure the whole report.
  int Execute(StepName step, const std::string& sql, std::span<const std::string> parameters = {},
              TextParameterType type = TextParameterType::Text);
  // Executes the statements as one unit, in one transaction: every one of
  // them takes effect, or, when one fails, none does (0, its report kept as
  // Execute keeps it). A single statement is executed as Execute does.
  int ExecuteAsOneUnit(std::span<const BoundStatement> statements,
                       TextParameterType type = TextParameterType::Text);
  int ExecuteAsOneUnit(StepName step, std::span<const BoundStatement> statements,
                       TextParameterType type = TextParameterType::Text);

  // The diagnostic log that statements, queries and connections of this
  // database write to; none (null) unless the run gives it one.
  void SetDiagnosticLog(platform::DiagnosticLog* log) { log_ = log; }
  [[nodiscard]] platform::DiagnosticLog* Log() const { return log_; }

  // The kind of database the open connection reached; None when closed.
  [[nodiscard]] DatabaseKind Kind() const;
  // The database system the open connection reached, as it names itself
  // ("SQLite", "Microsoft SQL Server"); empty when closed.
  [[nodiscard]] std::string DbmsName() const;
  // False when the open connection hands floating values over as text cut
  // short (the SQLite ODBC driver does), so that queries select them in a
  // form that carries every bit; true when closed.
  [[nodiscard]] bool CarriesRealsExactly() const;
  // The client the open connection goes through, with its version ("SQLite's
  // library 3.40.1", "ODBC, driver ..."); empty when closed.
  [[nodiscard]] std::string EngineDescription() const;

  // The report of the most recent failed statement; empty until one failed.
  [[nodiscard]] const char* ReportText() const { return report_.data(); }
  // True while the most recent statement failed and its report was not shown.
  [[nodiscard]] bool HasUnshownReport() const { return unshownReport_; }
  void MarkReportShown() { unshownReport_ = false; }

  // The shared connection, for recordsets bound to this database.
  [[nodiscard]] std::shared_ptr<DatabaseConnection> Connection() const { return connection_; }

 private:
  // Executes one statement of a step; `part` tells the statements of a unit
  // apart in the log.
  int ExecuteStatement(StepName step, std::string_view part, const std::string& sql,
                       std::span<const std::string> parameters, TextParameterType type);

  // Rolls the open unit back, quietly: the failure that ended it is the one
  // reported.
  void RollBackUnit(StepName step);

  // Composes the report of a failed statement into the report text.
  void RecordFailure(const CScheduleError& error, const char* sqlText);
  // Writes the failed statement and its report to the log, when it is on.
  void LogFailure(StepName step, std::string_view part, const platform::LogStopwatch& stopwatch);

  // A text the open engine gives (`read` of it); empty when closed or when the
  // text cannot be had.
  template <typename Read>
  std::string EngineText(Read read) const;

  // Closes an open connection, then attaches the engine `openEngine` gives
  // (null: it did not open, the reason in the text it was given), with the
  // character type in `characterType`, when given, kept until it closes. 1
  // opened, 0 failed. `target` says, for the log, what was opened and how.
  template <typename OpenEngine, typename Target>
  int OpenWith(OpenEngine openEngine, Target target,
               std::optional<platform::Utf8CharacterType>* characterType = nullptr);

  std::shared_ptr<DatabaseConnection> connection_;
  schedconv::ReportText report_{};
  bool unshownReport_ = false;
  ConnectionFailureCause openFailureCause_ = ConnectionFailureCause::Unknown;
  EmbeddedProblem embeddedProblem_ = EmbeddedProblem::None;
  platform::DiagnosticLog* log_ = nullptr;
};

}  // namespace schedconv
