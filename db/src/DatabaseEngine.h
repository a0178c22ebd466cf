// The engine behind a connection: what one kind of client does with the
// database it reached. Two stand side by side: ODBC, the client of SQL Server
// and of any database with an ODBC driver, and SQLite's own library, which
// opens the embedded project database itself. The database object, its
// recordsets, the snapshot and its reading, and the error report are shared
// by both; nothing else of the program knows which engine a connection has.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "db/CScheduleDatabase.h"
#include "platform/Platform.h"

namespace schedconv {

class Snapshot;

// The rows of a query read forward, a few at a time, while its statement
// stays open on the connection: what it reads is the result as the query
// found it when it began (SQLite's read transaction, which lasts while the
// statement is open), and memory stays that of the rows at hand. Its
// connection ends it before it closes (DatabaseConnection).
class RowStream {
 public:
  RowStream() = default;
  RowStream(const RowStream&) = delete;
  RowStream& operator=(const RowStream&) = delete;
  virtual ~RowStream() = default;

  // Replaces the rows of `rows` (whose columns the stream's opening made)
  // with the next rows of the result; false, with no row, once it has
  // ended. Raises CScheduleError when the engine fails; the stream is then
  // at its end.
  virtual bool Next(Snapshot& rows) = 0;
  // The number of rows of the whole result, counted once. Raises
  // CScheduleError when the engine fails.
  virtual std::int64_t Count() = 0;
};

class DatabaseEngine {
 public:
  DatabaseEngine() = default;
  DatabaseEngine(const DatabaseEngine&) = delete;
  DatabaseEngine& operator=(const DatabaseEngine&) = delete;
  // Ends a connection that is still open, quietly.
  virtual ~DatabaseEngine() = default;

  // Ends the connection. Raises CScheduleError when the engine refuses; the
  // connection then stays open.
  virtual void Close() = 0;

  // Runs a statement, or the statements of the text one after the other,
  // passing over any rows they return; `parameters` fill the parameter
  // markers in order, across the statements. Raises CScheduleError with what
  // the engine said about the first that failed; those before it took effect.
  // Returns the rows the text inserted, changed or deleted, kRowsUnknown when
  // the engine cannot tell.
  virtual std::int64_t Execute(const std::string& sql, std::span<const std::string> parameters,
                               TextParameterType type) = 0;

  // Runs a query and reads every row of its result into `snapshot`, which is
  // empty. Raises CScheduleError.
  virtual void Fetch(const std::string& query, Snapshot& snapshot) = 0;

  // Runs a query to be read forward: its columns and its first rows into
  // `rows`, which is empty, and the stream of the rest. Raises CScheduleError.
  virtual std::unique_ptr<RowStream> Stream(const std::string& query, Snapshot& rows) = 0;

  // The kind of database reached, decided when the engine opened.
  [[nodiscard]] virtual DatabaseKind Kind() const = 0;

  // The database system reached, as it names itself ("SQLite", "Microsoft
  // SQL Server").
  [[nodiscard]] virtual std::string Name() const = 0;

  // The client that reached it, with its version, for the diagnostic log
  // ("SQLite's library 3.40.1", "ODBC, driver libtdsodbc.so 01.03.0017").
  [[nodiscard]] virtual std::string Description() const = 0;

  // False when the engine hands floating values over as text cut to fewer
  // digits than they need, so that a query has to select them in a form that
  // carries every bit.
  [[nodiscard]] virtual bool CarriesRealsExactly() const = 0;

  // The kind of an error this engine raised, where it is one of the
  // embedded database's own (SQLite's library tells them apart).
  [[nodiscard]] virtual EmbeddedProblem ProblemOf(const CScheduleError& /*error*/) const {
    return EmbeddedProblem::None;
  }
};

// The statement that reads an SQLite database's schema, which an open of the
// embedded database runs so that a damaged file fails there.
inline constexpr char kSchemaQuery[] = "SELECT COUNT(*) FROM sqlite_master";

// How long a statement on the embedded database waits for another writer's
// lock before it fails, on either engine: as long as a command may take on
// SQL Server.
inline constexpr int kLockWaitMilliseconds = 30000;

// What Execute returns when the engine cannot tell how many rows changed.
inline constexpr std::int64_t kRowsUnknown = -1;

// A connection through the ODBC driver manager to the driver `driver`, made
// and read as its traits ask; null when it did not open, with what the driver
// said in `failure` and the cause it names in `cause` when they are asked for
// (not null). The timeouts hold for the connection and every statement on it.
std::unique_ptr<DatabaseEngine> OpenOdbcEngine(const std::string& connectionString,
                                               const ConnectionTimeouts& timeouts,
                                               DriverFamily driver, std::string* failure = nullptr,
                                               ConnectionFailureCause* cause = nullptr);
// The SQLite database file itself, read and written, never created; null
// when it did not open, with the library's reason in `failure` as above and
// its kind in `problem` (when not null).
std::unique_ptr<DatabaseEngine> OpenSqliteEngine(const std::string& databasePath,
                                                 std::string* failure = nullptr,
                                                 EmbeddedProblem* problem = nullptr);

// The connection of one CScheduleDatabase, shared with the recordsets bound
// to it: the engine it is open with, or none, the character type it keeps
// while it is open, and the streams of queries read forward on it, which it
// keeps so that every one has ended (its statement finalized or freed)
// before the engine closes.
class DatabaseConnection {
 public:
  // Tells a stream of this connection; 0 is none.
  using StreamId = std::uint64_t;

  DatabaseConnection() = default;
  DatabaseConnection(const DatabaseConnection&) = delete;
  DatabaseConnection& operator=(const DatabaseConnection&) = delete;
  ~DatabaseConnection();

  [[nodiscard]] bool IsOpen() const { return engine_ != nullptr; }
  // The engine of the open connection; raises kErrorObjectClosed when closed.
  [[nodiscard]] DatabaseEngine& Engine() const;
  // Counts the openings: rows read in one are not rows of the next.
  [[nodiscard]] std::uint64_t Opening() const { return opening_; }

  // `characterType`, when there is one, holds until the connection closes.
  void Attach(std::unique_ptr<DatabaseEngine> engine,
              std::optional<platform::Utf8CharacterType> characterType = std::nullopt);
  // Ends every stream, closes the engine, then gives up the character type;
  // raises CScheduleError (the connection staying open) when the engine
  // refuses.
  void Close();

  // Runs a query to be read forward on the open engine (DatabaseEngine::
  // Stream) and keeps its stream. Raises CScheduleError.
  StreamId OpenStream(const std::string& query, Snapshot& rows);
  // The stream, while the connection keeps it; null once ended.
  [[nodiscard]] RowStream* Stream(StreamId id) const;
  // Ends a stream, quietly; nothing for one already ended.
  void CloseStream(StreamId id);

 private:
  void EndStreams();

  // Member order: the engine ends before the character type it was used with.
  std::optional<platform::Utf8CharacterType> characterType_;
  std::unique_ptr<DatabaseEngine> engine_;
  std::uint64_t opening_ = 0;
  // After the engine: they end before it goes.
  std::vector<std::pair<StreamId, std::unique_ptr<RowStream>>> streams_;
  StreamId lastStream_ = 0;
};

}  // namespace schedconv
