// The SQLite engine: the embedded project database opened with SQLite's own
// library. Statements are prepared and stepped one after the other; query
// results are read value by value into the snapshot, every value as the
// library keeps it: 64-bit integers and doubles bit for bit, text as stored.
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AsciiCase.h"
#include "CountQuery.h"
#include "DatabaseEngine.h"
#include "FieldConversion.h"
#include "Snapshot.h"
#include "TextEncodings.h"
#include "platform/Platform.h"

namespace schedconv {
namespace {

constexpr char kSource[] = "SQLite";

struct DatabaseClose {
  void operator()(sqlite3* database) const { static_cast<void>(sqlite3_close_v2(database)); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseClose>;

struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { static_cast<void>(sqlite3_finalize(statement)); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// The error of the last call that failed on the connection: its extended
// result code, the library's text for it, and the library's message.
CScheduleError LibraryError(sqlite3* database) {
  const int code = sqlite3_extended_errcode(database);
  CScheduleError error;
  error.code = static_cast<std::uint32_t>(code);
  error.message = sqlite3_errstr(code);
  error.source = kSource;
  error.description = encodings::FromUtf8(sqlite3_errmsg(database));
  return error;
}

// An error found here rather than by the library, in the library's terms.
CScheduleError OwnLibraryError(int code, std::string description) {
  CScheduleError error;
  error.code = static_cast<std::uint32_t>(code);
  error.message = sqlite3_errstr(code);
  error.source = kSource;
  error.description = std::move(description);
  return error;
}

// A library built to take URIs reads a file name that begins with "file:" as
// one. Such a name can only be relative; "./" before it names the same file
// and keeps it a file name.
std::string LibraryFileName(const std::string& path) {
  std::string name = encodings::ToUtf8(path);
  if (name.starts_with("file:")) {
    name.insert(0, "./");
  }
  return name;
}

// The kind of a failure by the library's extended result code.
EmbeddedProblem ProblemOfCode(int code) {
  if (code == SQLITE_READONLY_DIRECTORY) {
    return EmbeddedProblem::FolderReadOnly;
  }
  switch (code & 0xFF) {
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return EmbeddedProblem::CannotOpen;
    case SQLITE_NOTADB:
      return EmbeddedProblem::NotADatabase;
    case SQLITE_CORRUPT:
      return EmbeddedProblem::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return EmbeddedProblem::Locked;
    case SQLITE_READONLY:
      return EmbeddedProblem::ReadOnly;
    default:
      return EmbeddedProblem::None;
  }
}

// The library says "file is not a database" both of a file that is none and
// of one whose header it cannot read past the first 16 bytes, which every
// SQLite database begins with.
EmbeddedProblem ProblemOfOpen(int code, const std::string& databasePath) {
  const EmbeddedProblem problem = ProblemOfCode(code);
  if (problem != EmbeddedProblem::NotADatabase) {
    return problem;
  }
  constexpr std::string_view kHeaderString("SQLite format 3\0", 16);
  const platform::FileHead head = platform::ReadFileHead(databasePath, kHeaderString.size(), platform::Links::OwnOnly);
  return head.cause == platform::kFileCauseNone && head.content == kHeaderString
             ? EmbeddedProblem::DamagedHeader
             : EmbeddedProblem::NotADatabase;
}

CScheduleError TooManyValues(std::size_t values, std::size_t markers) {
  return OwnLibraryError(SQLITE_RANGE, std::to_string(values) + " values given for " +
                                           std::to_string(markers) + " parameter markers");
}

// True when [text, end) holds nothing but blanks and semicolons.
bool OnlyBlanks(const char* text, const char* end) {
  return std::string_view(text, static_cast<std::size_t>(end - text))
             .find_first_not_of(" \t\r\n\f\v;") == std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The type of a table column by the words of its declared type, in the order
// in which SQLite's own type affinity looks for them, the common integer
// names giving their width. Empty for a column without a declared type (an
// expression, or a table column declared without one): SQLite keeps each of
// its values in the value's own storage class, and each is read by its own.
std::optional<ColumnKind> DeclaredKind(const char* declared) {
  if (declared == nullptr || *declared == '\0') {
    return std::nullopt;
  }
  std::string type(declared);
  std::transform(type.begin(), type.end(), type.begin(), ToUpperAscii);
  if (Contains(type, "INT")) {
    if (Contains(type, "BIGINT")) {
      return ColumnKind::Int64;
    }
    if (Contains(type, "SMALLINT")) {
      return ColumnKind::Int16;
    }
    if (Contains(type, "TINYINT")) {
      return ColumnKind::UInt8;
    }
    return ColumnKind::Int32;
  }
  if (Contains(type, "CHAR") || Contains(type, "CLOB") || Contains(type, "TEXT") ||
      Contains(type, "BLOB")) {
    return ColumnKind::Text;
  }
  if (Contains(type, "REAL") || Contains(type, "FLOA") || Contains(type, "DOUB") ||
      Contains(type, "NUMERIC") || Contains(type, "DECIMAL")) {
    return ColumnKind::Double;
  }
  if (Contains(type, "BIT") || Contains(type, "BOOL")) {
    return ColumnKind::UInt8;
  }
  return ColumnKind::Text;  // dates, times and whatever else: as text
}

const char* ValueText(sqlite3_value* value) {
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) {
    throw std::bad_alloc();  // the only way a value that is not null has no text
  }
  return reinterpret_cast<const char*>(text);
}

// A real as the library keeps it, but for the sign of a zero, which no text
// SQLite writes of it carries (WithoutSignedZero).
double ValueReal(sqlite3_value* value) { return WithoutSignedZero(sqlite3_value_double(value)); }

// A text or blob value as the program's text: a blob's bytes as they are.
void AppendValueText(sqlite3_value* value, int storage, std::string& buffer) {
  const char* text = ValueText(value);
  const auto length = static_cast<std::size_t>(sqlite3_value_bytes(value));
  if (storage == SQLITE_BLOB) {
    buffer.append(text, length);  // bytes, not text: as they are
  } else {
    encodings::AppendFromUtf8(std::string_view(text, length), buffer);
  }
}

// The value of a result column appended to the snapshot's column. A value
// whose storage class is not the column's type (SQLite keeps what it is
// given, whatever the column declares) is converted by the field reads'
// rules: to an integer column by truncation or by its leading digits, to a
// floating column by value, to a text column as the library writes it. A
// column without declared type keeps each value in its own class.
//
// The value is read through the statement's own value object: one lookup of
// the column for its storage class and its value together. The object is
// the statement's and unprotected, which is safe here, as the connection
// serves one thread and the value is read before the statement steps on.
void AppendValue(Snapshot& snapshot, std::size_t column, sqlite3_value* value,
                 std::string& scratch) {
  const int storage = sqlite3_value_type(value);
  if (storage == SQLITE_NULL) {
    snapshot.AppendNull(column);
    return;
  }
  const ColumnKind kind = snapshot.KindOf(column);
  if (IsIntegerKind(kind)) {
    switch (storage) {
      case SQLITE_INTEGER:
        snapshot.AppendInteger(column, sqlite3_value_int64(value));
        return;
      case SQLITE_FLOAT:
        snapshot.AppendInteger(column, DoubleToInt64(sqlite3_value_double(value)));
        return;
      default:
        snapshot.AppendInteger(column, TextToInt64(ValueText(value)));
        return;
    }
  }
  if (kind == ColumnKind::Double) {
    switch (storage) {
      case SQLITE_INTEGER:
        snapshot.AppendDouble(column, static_cast<double>(sqlite3_value_int64(value)));
        return;
      case SQLITE_FLOAT:
        snapshot.AppendDouble(column, ValueReal(value));
        return;
      default:
        snapshot.AppendDouble(column, TextToDouble(ValueText(value)));
        return;
    }
  }
  if (kind == ColumnKind::Stored) {
    switch (storage) {
      case SQLITE_INTEGER:
        snapshot.AppendStoredInteger(column, sqlite3_value_int64(value));
        return;
      case SQLITE_FLOAT:
        snapshot.AppendStoredReal(column, ValueReal(value));
        return;
      default:
        scratch.clear();
        AppendValueText(value, storage, scratch);
        snapshot.AppendStoredText(column, scratch);
        return;
    }
  }
  snapshot.AppendTextWith(column, [&](std::string& buffer) {
    AppendValueText(value, storage, buffer);
    return true;
  });
}

// The result columns of a prepared statement added to the snapshot, each of
// the type its declaration gives it.
void AddColumns(sqlite3_stmt* statement, Snapshot& snapshot) {
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    if (name == nullptr) {
      throw std::bad_alloc();
    }
    snapshot.AddColumn(encodings::FromUtf8(name),
                       DeclaredKind(sqlite3_column_decltype(statement, i))
                           .value_or(ColumnKind::Stored));
  }
}

// Steps the statement up to `limit` rows into the snapshot; false once the
// statement has run to its end. Raises the library's error.
bool StepRows(sqlite3* database, sqlite3_stmt* statement, Snapshot& snapshot, std::size_t limit,
              std::string& scratch) {
  const auto columns = static_cast<std::size_t>(sqlite3_column_count(statement));
  for (std::size_t row = 0; row < limit; ++row) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) {
      return false;
    }
    if (rc != SQLITE_ROW) {
      throw LibraryError(database);
    }
    for (std::size_t column = 0; column < columns; ++column) {
      sqlite3_value* const value = sqlite3_column_value(statement, static_cast<int>(column));
      if (value == nullptr) {
        throw std::bad_alloc();  // the library could not give the column
      }
      AppendValue(snapshot, column, value, scratch);
    }
    snapshot.AddRows(1);
  }
  return true;
}

// Rows a stream reads at a time: a few pages of values, used again for the
// next rows.
constexpr std::size_t kStreamRows = 256;

// A query read forward: its statement stepped a few rows at a time. While
// the statement is open, between its first step and its end, the connection
// is inside one read transaction, so that the count, run on the same
// connection meanwhile, counts the same rows.
class SqliteRowStream final : public RowStream {
 public:
  SqliteRowStream(sqlite3* database, StatementHandle statement, std::string query)
      : database_(database), statement_(std::move(statement)), query_(std::move(query)) {}

  // The first rows, at the opening.
  void Start(Snapshot& rows) { Read(rows); }

  bool Next(Snapshot& rows) override {
    rows.ClearRows();
    if (ended_) {
      return false;
    }
    Read(rows);
    return rows.RowCount() != 0;
  }

  std::int64_t Count() override {
    if (!count_) {
      count_ = ended_ ? delivered_ : CountInTheSameRead();
    }
    return *count_;
  }

 private:
  void Read(Snapshot& rows) {
    try {
      ended_ = !StepRows(database_, statement_.get(), rows, kStreamRows, scratch_);
    } catch (...) {
      End();
      throw;
    }
    delivered_ += static_cast<std::int64_t>(rows.RowCount());
    if (ended_) {
      End();
    }
  }

  // The statement finalized once its rows are read: its read ends with it.
  void End() {
    ended_ = true;
    statement_.reset();
  }

  std::int64_t CountInTheSameRead() {
    const std::string count = CountQueryOf(query_);
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(database_, count.c_str(), static_cast<int>(count.size()), &prepared,
                           nullptr) != SQLITE_OK) {
      const StatementHandle failed(prepared);
      throw LibraryError(database_);
    }
    const StatementHandle statement(prepared);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
      throw LibraryError(database_);
    }
    return sqlite3_column_int64(statement.get(), 0);
  }

  sqlite3* database_;
  StatementHandle statement_;  // null once ended
  std::string query_;          // in UTF-8, for the count
  std::string scratch_;
  bool ended_ = false;
  std::int64_t delivered_ = 0;
  std::optional<std::int64_t> count_;
};

class SqliteEngine final : public DatabaseEngine {
 public:
  explicit SqliteEngine(DatabaseHandle database) : database_(std::move(database)) {}

  void Close() override {
    if (sqlite3_close(database_.get()) != SQLITE_OK) {
      throw LibraryError(database_.get());  // still open
    }
    static_cast<void>(database_.release());
  }

  std::int64_t Execute(const std::string& sql, std::span<const std::string> parameters,
                       TextParameterType /*type: every text is UTF-8 to the library*/) override {
    // The rows of every statement of the text, a statement without rows (a
    // CREATE) counting none.
    const sqlite3_int64 changesBefore = sqlite3_total_changes64(database_.get());
    const std::string text = encodings::ToUtf8(sql);
    std::vector<std::string> values;
    values.reserve(parameters.size());
    for (const std::string& parameter : parameters) {
      values.push_back(encodings::ToUtf8(parameter));
    }
    const char* next = text.c_str();
    const char* const end = next + text.size();
    std::size_t bound = 0;
    while (next < end) {
      StatementHandle statement = Prepare(next, end, next);
      if (!statement) {
        continue;  // blanks or a comment
      }
      bound += Bind(statement.get(), values, bound);
      // Values left over for no marker fail the text before its last
      // statement runs.
      if (bound < values.size() && OnlyBlanks(next, end)) {
        throw TooManyValues(values.size(), bound);
      }
      StepToEnd(statement.get());
    }
    if (bound != values.size()) {
      throw TooManyValues(values.size(), bound);
    }
    return sqlite3_total_changes64(database_.get()) - changesBefore;
  }

  void Fetch(const std::string& query, Snapshot& snapshot) override {
    const StatementHandle statement = PrepareQuery(encodings::ToUtf8(query));
    AddColumns(statement.get(), snapshot);
    std::string scratch;
    while (StepRows(database_.get(), statement.get(), snapshot, kStreamRows, scratch)) {
    }
  }

  std::unique_ptr<RowStream> Stream(const std::string& query, Snapshot& rows) override {
    std::string text = encodings::ToUtf8(query);
    StatementHandle statement = PrepareQuery(text);
    AddColumns(statement.get(), rows);
    auto stream =
        std::make_unique<SqliteRowStream>(database_.get(), std::move(statement), std::move(text));
    stream->Start(rows);
    return stream;
  }

  [[nodiscard]] DatabaseKind Kind() const override { return DatabaseKind::Sqlite; }
  [[nodiscard]] std::string Name() const override { return kSource; }
  [[nodiscard]] std::string Description() const override {
    return std::string("SQLite's library ") + sqlite3_libversion();
  }
  [[nodiscard]] bool CarriesRealsExactly() const override { return true; }

  [[nodiscard]] EmbeddedProblem ProblemOf(const CScheduleError& error) const override {
    // The layer's own errors carry codes of another numbering.
    if (error.source != kSource) {
      return EmbeddedProblem::None;
    }
    return ProblemOfCode(static_cast<int>(error.code));
  }

 private:
  // The first statement of [text, end), `rest` set after it; null when the
  // text holds none.
  StatementHandle Prepare(const char* text, const char* end, const char*& rest) {
    sqlite3_stmt* prepared = nullptr;
    const int rc =
        sqlite3_prepare_v2(database_.get(), text, static_cast<int>(end - text), &prepared, &rest);
    StatementHandle statement(prepared);
    if (rc != SQLITE_OK) {
      throw LibraryError(database_.get());
    }
    if (rest == nullptr || rest <= text) {
      rest = end;  // nothing was taken: nothing more can be
    }
    return statement;
  }

  // The first statement of a query's text; raises when it holds none.
  StatementHandle PrepareQuery(const std::string& text) {
    const char* rest = nullptr;
    StatementHandle statement = Prepare(text.c_str(), text.c_str() + text.size(), rest);
    if (!statement) {
      throw OwnLibraryError(SQLITE_ERROR, "the query text holds no statement");
    }
    return statement;
  }

  // Binds the statement's markers from values[first...]; how many it took.
  std::size_t Bind(sqlite3_stmt* statement, const std::vector<std::string>& values,
                   std::size_t first) {
    const auto markers = static_cast<std::size_t>(sqlite3_bind_parameter_count(statement));
    if (markers > values.size() - first) {
      throw OwnLibraryError(SQLITE_RANGE, "more parameter markers than the " +
                                              std::to_string(values.size()) + " values given");
    }
    for (std::size_t i = 0; i < markers; ++i) {
      const std::string& value = values[first + i];
      if (sqlite3_bind_text64(statement, static_cast<int>(i + 1), value.data(), value.size(),
                              SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) {
        throw LibraryError(database_.get());
      }
    }
    return markers;
  }

  void StepToEnd(sqlite3_stmt* statement) {
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
      rc = sqlite3_step(statement);  // rows of a statement run for its effect are passed over
    }
    if (rc != SQLITE_DONE) {
      throw LibraryError(database_.get());
    }
  }

  DatabaseHandle database_;
};

// The library keeps no statistics of its memory use: they cost a lock at every
// allocation, and the program reads none of them. The setting is taken before
// the library starts, that is at the process's first connection; once it has
// started the library refuses it, and nothing changes.
void ConfigureLibrary() { static_cast<void>(sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0)); }

// The library opens any file and reads it only at the first statement, so a
// file that is no database, or whose schema is damaged, would open like a
// sound one and fail later, after the run had begun. Reading the schema at
// the open makes it a failed connection. A lock held by another writer is no
// damage: the connection opens, and its statements wait for the lock.
// SQLITE_OK when the schema reads or such a lock keeps it from being read
// now; the library's result code otherwise.
int ReadSchema(sqlite3* database) {
  const int rc = sqlite3_exec(database, kSchemaQuery, nullptr, nullptr, nullptr);
  const int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? SQLITE_OK : rc;
}

}  // namespace

std::unique_ptr<DatabaseEngine> OpenSqliteEngine(const std::string& databasePath,
                                                 std::string* failure, EmbeddedProblem* problem) {
  ConfigureLibrary();
  const std::string fileName = LibraryFileName(databasePath);
  sqlite3* opened = nullptr;
  // Read and written, never created; the connection serves this one thread.
  int rc = sqlite3_open_v2(fileName.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  DatabaseHandle database(opened);
  if (rc == SQLITE_OK && database) {
    static_cast<void>(sqlite3_extended_result_codes(database.get(), 1));
    // Read before the busy timeout is set, so that another writer's lock is
    // met at once and left to the statements, which wait for it.
    rc = ReadSchema(database.get());
  }
  if (rc != SQLITE_OK || !database) {
    if (failure != nullptr) {
      *failure = database ? encodings::FromUtf8(sqlite3_errmsg(database.get()))
                          : std::string(sqlite3_errstr(rc));
    }
    if (problem != nullptr) {
      *problem = ProblemOfOpen(database ? sqlite3_extended_errcode(database.get()) : rc,
                               databasePath);
    }
    return nullptr;
  }
  static_cast<void>(sqlite3_busy_timeout(database.get(), kLockWaitMilliseconds));
  return std::make_unique<SqliteEngine>(std::move(database));
}

}  // namespace schedconv
