// The run's one link to the project database: ODBC environment and
// connection, opened with a connection string, executing statements.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "db/ScheduleError.h"

namespace schedconv {

class OdbcConnection;  // the ODBC handles, shared with the recordsets bound to it

// How bound text parameters reach the server.
enum class TextParameterType { Text, UnicodeText };

// Seconds a connection may take to log in, a connection's requests and each
// statement may take; 0 leaves the driver's own.
struct ConnectionTimeouts {
  std::uint32_t login = 0;
  std::uint32_t connection = 0;
  std::uint32_t query = 0;
};

// The embedded database has a busy timeout of its own in its connection string.
inline constexpr ConnectionTimeouts kDriverTimeouts{};
// SQL Server: 15 seconds to log in, 30 for a command, as the database library
// the system was designed around gives them; a server that accepts and never
// answers ends the attempt instead of holding the run for ever.
inline constexpr ConnectionTimeouts kSqlServerTimeouts{15, 30, 30};

class CScheduleDatabase {
 public:
  // Allocates the ODBC environment and connection handles; never reports.
  CScheduleDatabase();
  CScheduleDatabase(const CScheduleDatabase&) = delete;
  CScheduleDatabase& operator=(const CScheduleDatabase&) = delete;
  // Closes when open and frees the handles; never raises.
  virtual ~CScheduleDatabase();

  // 1 opened, 0 failed (silently). Closes an open connection first; an error
  // raised by that close reaches the caller. The timeouts hold for the
  // connection and every statement on it.
  int Open(const std::string& connectionString, const std::string& userName,
           const std::string& password, const ConnectionTimeouts& timeouts = kDriverTimeouts);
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

  // The engine the open connection reached (SQL_DBMS_NAME), empty when closed.
  [[nodiscard]] std::string DbmsName() const;

  // The report of the most recent failed statement; empty until one failed.
  [[nodiscard]] const char* ReportText() const { return report_.data(); }
  // True while the most recent statement failed and its report was not shown.
  [[nodiscard]] bool HasUnshownReport() const { return unshownReport_; }
  void MarkReportShown() { unshownReport_ = false; }

  // The shared connection, for recordsets bound to this database.
  [[nodiscard]] std::shared_ptr<OdbcConnection> Connection() const { return connection_; }

 private:
  friend class CScheduleDBHandler;  // records the refusal of a statement it cannot build

  // Composes the report of a failed statement into the report text.
  void RecordFailure(const CScheduleError& error, const char* sqlText);

  std::shared_ptr<OdbcConnection> connection_;
  schedconv::ReportText report_{};
  bool unshownReport_ = false;
};

}  // namespace schedconv
