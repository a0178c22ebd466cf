#include "db/CScheduleDatabase.h"

#include <new>
#include <utility>

#include "ConnectionText.h"
#include "DatabaseEngine.h"
#include "db/Quoting.h"

namespace schedconv {
namespace {

void AppendAttribute(std::string& connectionString, const char* keyword, const std::string& value) {
  if (value.empty()) {
    return;
  }
  if (!connectionString.empty() && connectionString.back() != ';') {
    connectionString.push_back(';');
  }
  connectionString.append(keyword).append("=").append(BraceQuoted(value));
}

// How a unit of several statements is made one: the same words in the
// dialects of SQL Server and of SQLite.
constexpr char kBeginUnit[] = "BEGIN TRANSACTION";
constexpr char kCommitUnit[] = "COMMIT TRANSACTION";
constexpr char kRollBackUnit[] = "ROLLBACK TRANSACTION";

std::shared_ptr<DatabaseConnection> NewConnection() {
  try {
    return std::make_shared<DatabaseConnection>();
  } catch (const std::bad_alloc&) {
    return nullptr;  // every open then fails
  }
}

}  // namespace

std::string WithCredentials(const std::string& connectionString, const std::string& userName,
                            const std::string& password) {
  std::string text = connectionString;
  AppendAttribute(text, "UID", userName);
  AppendAttribute(text, "PWD", password);
  return text;
}

DatabaseEngine& DatabaseConnection::Engine() const {
  if (!engine_) {
    throw MakeOwnError(kErrorObjectClosed);
  }
  return *engine_;
}

void DatabaseConnection::Close() {
  if (engine_) {
    engine_->Close();
    engine_.reset();
  }
}

CScheduleDatabase::CScheduleDatabase() : connection_(NewConnection()) {}

CScheduleDatabase::~CScheduleDatabase() {
  try {
    Close();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor absorbs the engine's refusal
  }
  connection_.reset();
}

template <typename OpenEngine>
int CScheduleDatabase::OpenWith(OpenEngine openEngine) {
  if (IsOpen() != 0) {
    Close();  // its error reaches the caller
  }
  if (!connection_) {
    return 0;
  }
  try {
    std::unique_ptr<DatabaseEngine> engine = openEngine();
    if (!engine) {
      return 0;
    }
    connection_->Attach(std::move(engine));
    return 1;
  } catch (const CScheduleError&) {
    return 0;  // a text could not be converted for the engine
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CScheduleDatabase::Open(const std::string& connectionString, const std::string& userName,
                            const std::string& password, const ConnectionTimeouts& timeouts) {
  return OpenWith([&] {
    return OpenOdbcEngine(WithCredentials(connectionString, userName, password), timeouts);
  });
}

int CScheduleDatabase::OpenEmbedded(const std::string& databasePath, EmbeddedEngine engine) {
  return OpenWith([&]() -> std::unique_ptr<DatabaseEngine> {
    if (engine == EmbeddedEngine::Library) {
      return OpenSqliteEngine(databasePath);
    }
    const std::string connectionString = EmbeddedConnectionString(databasePath);
    return connectionString.empty() ? nullptr
                                    : OpenOdbcEngine(connectionString, kDriverTimeouts);
  });
}

int CScheduleDatabase::IsOpen() const { return connection_ && connection_->IsOpen() ? 1 : 0; }

void CScheduleDatabase::Close() {
  if (IsOpen() == 0) {
    return;
  }
  connection_->Close();
}

int CScheduleDatabase::Execute(const std::string& sql) { return Execute(sql, {}); }

int CScheduleDatabase::Execute(const std::string& sql, std::span<const std::string> parameters,
                               TextParameterType type) {
  try {
    if (!connection_) {
      throw MakeOwnError(kErrorInvalidPointer);
    }
    connection_->Engine().Execute(sql, parameters, type);
  } catch (const CScheduleError& error) {
    RecordFailure(error, sql.c_str());
    return 0;
  } catch (const std::bad_alloc&) {
    RecordFailure(MakeOwnError(kErrorOutOfMemory), sql.c_str());
    return 0;
  }
  unshownReport_ = false;
  return 1;
}

int CScheduleDatabase::ExecuteAsOneUnit(std::span<const BoundStatement> statements,
                                        TextParameterType type) {
  if (statements.size() == 1) {
    return Execute(statements.front().sql, statements.front().parameters, type);
  }
  if (Execute(kBeginUnit) == 0) {
    return 0;
  }
  for (const BoundStatement& statement : statements) {
    if (Execute(statement.sql, statement.parameters, type) == 0) {
      RollBackUnit();
      return 0;
    }
  }
  if (Execute(kCommitUnit) == 0) {
    RollBackUnit();
    return 0;
  }
  return 1;
}

void CScheduleDatabase::RollBackUnit() {
  try {
    connection_->Engine().Execute(kRollBackUnit, {}, TextParameterType::Text);
  } catch (...) {  // NOLINT(bugprone-empty-catch): a unit still open is rolled back on close
  }
}

std::string CScheduleDatabase::DbmsName() const {
  if (IsOpen() == 0) {
    return {};
  }
  try {
    return connection_->Engine().Name();
  } catch (const CScheduleError&) {
    return {};  // the name could not be converted
  } catch (const std::bad_alloc&) {
    return {};
  }
}

bool CScheduleDatabase::CarriesRealsExactly() const {
  return IsOpen() == 0 || connection_->Engine().CarriesRealsExactly();
}

void CScheduleDatabase::RecordFailure(const CScheduleError& error, const char* sqlText) {
  FormatErrorReport(error, report_, sqlText);
  unshownReport_ = true;
}

}  // namespace schedconv
