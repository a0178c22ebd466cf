#include "db/CScheduleDatabase.h"

#include <new>

#include "ConnectionText.h"
#include "OdbcConnection.h"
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

// Runs a statement or batch to its end: every result of the batch is read,
// and the first of its statements that failed is the batch's failure.
// SQL_NO_DATA from the execution says only that its first statement changed
// no row; SQL_NO_DATA from SQLMoreResults that no result is left.
void RunToEnd(const OdbcConnection& connection, const std::string& sql,
              std::span<const std::string> parameters, TextParameterType type) {
  odbc::TextParameterBinding binding;  // outlives the statement's execution
  const OdbcHandle statement = connection.AllocateStatement();
  if (!parameters.empty() && !Succeeded(binding.Bind(statement.get(), parameters,
                                                     type == TextParameterType::UnicodeText))) {
    throw statement.Error();
  }
  SQLRETURN rc = odbc::ExecDirect(statement.get(), sql);
  for (;;) {
    if (!Succeeded(rc) && rc != SQL_NO_DATA) {
      throw statement.Error();
    }
    rc = ::SQLMoreResults(statement.get());
    if (rc == SQL_NO_DATA) {
      return;
    }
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

CScheduleDatabase::CScheduleDatabase() : connection_(OdbcConnection::Create()) {}

CScheduleDatabase::~CScheduleDatabase() {
  try {
    Close();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor absorbs the driver's refusal
  }
  connection_.reset();
}

int CScheduleDatabase::Open(const std::string& connectionString, const std::string& userName,
                            const std::string& password, const ConnectionTimeouts& timeouts) {
  if (IsOpen() != 0) {
    Close();  // its error reaches the caller
  }
  if (!connection_) {
    return 0;
  }
  try {
    return connection_->Connect(WithCredentials(connectionString, userName, password), timeouts)
               ? 1
               : 0;
  } catch (const CScheduleError&) {
    return 0;  // the text could not be converted for the driver
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CScheduleDatabase::IsOpen() const { return connection_ && connection_->IsConnected() ? 1 : 0; }

void CScheduleDatabase::Close() {
  if (IsOpen() == 0) {
    return;
  }
  connection_->Disconnect();
}

int CScheduleDatabase::Execute(const std::string& sql) { return Execute(sql, {}); }

int CScheduleDatabase::Execute(const std::string& sql, std::span<const std::string> parameters,
                               TextParameterType type) {
  try {
    if (!connection_) {
      throw MakeOwnError(kErrorInvalidPointer);
    }
    RunToEnd(*connection_, sql, parameters, type);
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

std::string CScheduleDatabase::DbmsName() const {
  if (!connection_) {
    return {};
  }
  try {
    return connection_->DbmsName();
  } catch (const CScheduleError&) {
    return {};  // the name could not be converted
  }
}

void CScheduleDatabase::RecordFailure(const CScheduleError& error, const char* sqlText) {
  FormatErrorReport(error, report_, sqlText);
  unshownReport_ = true;
}

}  // namespace schedconv
