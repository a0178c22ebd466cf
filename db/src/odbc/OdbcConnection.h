// The ODBC handles of the run's connection: the environment and the
// connection handle, shared by the database and the recordsets bound to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/OdbcDrivers.h"
#include "db/ScheduleError.h"
#include "odbc/OdbcText.h"

namespace schedconv {

// An integer attribute value, which ODBC passes in its pointer argument.
inline SQLPOINTER AttributeValue(SQLULEN value) {
  return reinterpret_cast<SQLPOINTER>(value);  // NOLINT(performance-no-int-to-ptr): ODBC's form
}

// The error the driver recorded on a handle.
CScheduleError ErrorOfHandle(SQLSMALLINT handleType, SQLHANDLE handle);

// One ODBC handle, freed when the object goes.
class OdbcHandle {
 public:
  OdbcHandle() = default;
  OdbcHandle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
  OdbcHandle(OdbcHandle&& other) noexcept;
  OdbcHandle& operator=(OdbcHandle&& other) noexcept;
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;
  ~OdbcHandle();

  [[nodiscard]] SQLHANDLE get() const { return handle_; }
  [[nodiscard]] SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // The error the driver recorded on this handle.
  [[nodiscard]] CScheduleError Error() const { return ErrorOfHandle(type_, handle_); }

 private:
  void Free();

  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = nullptr;
};

// An environment of the driver manager that speaks ODBC 3; empty when the
// driver manager refuses one.
OdbcHandle NewOdbc3Environment();

class OdbcConnection {
 public:
  // The handles of a new, unconnected connection; null when the driver
  // manager cannot allocate them.
  static std::unique_ptr<OdbcConnection> Create();

  OdbcConnection(OdbcHandle environment, OdbcHandle connection);
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;
  ~OdbcConnection();  // disconnects when still connected, then frees the handles

  // True when the driver connected; false, with nothing kept, otherwise. The
  // timeouts are set on the connection before it connects, and the query
  // timeout on every statement it allocates.
  bool Connect(const std::string& connectionString, const ConnectionTimeouts& timeouts,
               ConnectCall call);
  // Raises CScheduleError when the driver refuses to disconnect.
  void Disconnect();
  [[nodiscard]] bool IsConnected() const { return connected_; }

  // A statement handle on this connection; raises CScheduleError with what
  // the driver manager said (a closed connection among it).
  [[nodiscard]] OdbcHandle AllocateStatement() const;

  // SQL_DBMS_NAME of the connected server.
  [[nodiscard]] std::string DbmsName() const;
  // A text item of SQLGetInfo on the connected handle; empty when it cannot be had.
  [[nodiscard]] std::string Info(SQLUSMALLINT infoType) const;
  // What the driver manager and the driver said about the last Connect that
  // failed: each record's SQLSTATE, native code and message.
  [[nodiscard]] std::string ConnectFailure() const;
  // The cause those records name.
  [[nodiscard]] ConnectionFailureCause ConnectFailureCause() const;

 private:
  // Sets a connection attribute in seconds, unless 0.
  void SetTimeout(SQLINTEGER attribute, std::uint32_t seconds) const;

  // Member order: the connection handle is freed before its environment.
  OdbcHandle environment_;
  OdbcHandle connection_;
  bool connected_ = false;
  std::uint32_t queryTimeout_ = 0;
};

}  // namespace schedconv
