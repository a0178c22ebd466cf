/*
 * Owns the ODBC environment and connection handles and carries a connection from allocation
 * through connecting to disconnecting. Create builds both handles, Connect sets the timeouts and
 * opens the connection, and AllocateStatement hands out statement handles that carry the query
 * timeout. The connected_ flag decides whether Connect, Disconnect, Info and the destructor call
 * the driver at all. Failures are read from the diagnostic records of a handle, so they must be
 * fetched before another call on that handle replaces them.
 */
#include "odbc/OdbcConnection.h"

#include <new>
#include <utility>

#include "odbc/OdbcError.h"

namespace schedconv {

CScheduleError ErrorOfHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
  // A null handle has no diagnostic records to read, so it gets an error of the program's own.
  if (handle == nullptr) {
    return MakeOwnError(kErrorInvalidPointer);
  }
  return ErrorFromDiagnostics(odbc::DiagnosticRecords(handleType, handle));
}

// The source is left null, so its destructor frees nothing and the handle is freed once.
OdbcHandle::OdbcHandle(OdbcHandle&& other) noexcept
    : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}

OdbcHandle& OdbcHandle::operator=(OdbcHandle&& other) noexcept {
  if (this != &other) {
    Free();
    type_ = other.type_;
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

OdbcHandle::~OdbcHandle() { Free(); }

void OdbcHandle::Free() {
  if (handle_ != nullptr) {
    static_cast<void>(::SQLFreeHandle(type_, handle_));
    handle_ = nullptr;
  }
}

OdbcHandle NewOdbc3Environment() {
  SQLHANDLE environment = nullptr;
  if (!odbc::Succeeded(::SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment))) {
    return {};
  }
  // Owned from here on, so the early return below frees the environment. The version has to be set
  // before a connection handle is allocated from it.
  OdbcHandle owned(SQL_HANDLE_ENV, environment);
  if (!odbc::Succeeded(
          ::SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, AttributeValue(SQL_OV_ODBC3), 0))) {
    return {};
  }
  return owned;
}

std::unique_ptr<OdbcConnection> OdbcConnection::Create() {
  OdbcHandle ownedEnvironment = NewOdbc3Environment();
  if (!ownedEnvironment) {
    return nullptr;
  }
  SQLHANDLE connection = nullptr;
  if (!odbc::Succeeded(::SQLAllocHandle(SQL_HANDLE_DBC, ownedEnvironment.get(), &connection))) {
    return nullptr;
  }
  // Declared after the environment, so on a failure the connection handle is freed first, as ODBC
  // requires.
  OdbcHandle ownedConnection(SQL_HANDLE_DBC, connection);
  try {
    return std::make_unique<OdbcConnection>(std::move(ownedEnvironment),
                                            std::move(ownedConnection));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

OdbcConnection::OdbcConnection(OdbcHandle environment, OdbcHandle connection)
    : environment_(std::move(environment)), connection_(std::move(connection)) {}

OdbcConnection::~OdbcConnection() {
  // This runs before the members free their handles, because ODBC does not free a connection
  // handle that is still connected.
  if (connected_) {
    static_cast<void>(::SQLDisconnect(connection_.get()));
  }
}

bool OdbcConnection::Connect(const std::string& connectionString,
                             const ConnectionTimeouts& timeouts, ConnectCall call) {
  if (connected_) {
    return false;  // a connected handle takes no second connection
  }
  // A driver that cannot keep a timeout connects without it.
  SetTimeout(SQL_ATTR_LOGIN_TIMEOUT, timeouts.login);
  SetTimeout(SQL_ATTR_CONNECTION_TIMEOUT, timeouts.connection);
  queryTimeout_ = timeouts.query;
  connected_ = odbc::Succeeded(odbc::DriverConnect(connection_.get(), connectionString, call));
  return connected_;
}

void OdbcConnection::SetTimeout(SQLINTEGER attribute, std::uint32_t seconds) const {
  // With 0 the attribute is not touched and the driver's own default holds.
  if (seconds != 0) {
    static_cast<void>(::SQLSetConnectAttr(connection_.get(), attribute, AttributeValue(seconds),
                                          SQL_IS_UINTEGER));
  }
}

void OdbcConnection::Disconnect() {
  if (!connected_) {
    return;
  }
  if (!odbc::Succeeded(::SQLDisconnect(connection_.get()))) {
    // connected_ stays true here, so the connection still counts as open and the destructor tries
    // to disconnect again.
    throw connection_.Error();
  }
  connected_ = false;
}

OdbcHandle OdbcConnection::AllocateStatement() const {
  SQLHANDLE statement = nullptr;
  if (!odbc::Succeeded(::SQLAllocHandle(SQL_HANDLE_STMT, connection_.get(), &statement))) {
    // ODBC records a failed allocation on the parent handle, hence the connection's error and not
    // the statement's.
    throw connection_.Error();
  }
  OdbcHandle owned(SQL_HANDLE_STMT, statement);
  if (queryTimeout_ != 0) {
    // A driver that cannot keep it runs the statement without one.
    static_cast<void>(
        ::SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, AttributeValue(queryTimeout_), 0));
  }
  return owned;
}

std::string OdbcConnection::DbmsName() const { return Info(SQL_DBMS_NAME); }

std::string OdbcConnection::Info(SQLUSMALLINT infoType) const {
  if (!connected_) {
    return {};
  }
  return odbc::InfoText(connection_.get(), infoType);
}

ConnectionFailureCause OdbcConnection::ConnectFailureCause() const {
  return ClassifyConnectionFailure(odbc::DiagnosticRecords(SQL_HANDLE_DBC, connection_.get()));
}

std::string OdbcConnection::ConnectFailure() const {
  std::string text;
  for (const odbc::DiagnosticRecord& record :
       odbc::DiagnosticRecords(SQL_HANDLE_DBC, connection_.get())) {
    if (!text.empty()) {
      text += "; ";
    }
    // Two records read like "08001 (17) first text; 01000 (2) second text".
    text += record.sqlState + " (" + std::to_string(record.nativeError) + ") " + record.message;
  }
  return text.empty() ? "the driver gave no reason" : text;
}

}  // namespace schedconv
