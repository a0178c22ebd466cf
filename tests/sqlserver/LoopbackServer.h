// The SQL Server side of the tests: the loopback TDS server started as a
// process of its own, and the Kerberos realm that gives the test's user the
// ticket the driver's integrated login presents to it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace schedconv::test {

// A private Kerberos realm: its database, a user with a key, and a ticket
// cache the driver's integrated login reads. The realm's KDC runs only while
// it hands out a ticket.
class KerberosRealm {
 public:
  // The realm of this test process, made on first use.
  static KerberosRealm& Instance();

  // Adds the service principal of a loopback server at `port` and puts its
  // ticket into the cache.
  void AddServerTicket(int port);
  // KRB5_CONFIG and KRB5CCNAME for the driver.
  [[nodiscard]] std::map<std::string, std::string> Environment() const;

 private:
  KerberosRealm();
  void RunKdcTool(const std::string& program, const std::vector<std::string>& arguments) const;

  TempDir directory_{"schedconv-krb5"};
  int kdcPort_ = 0;
};

// One request as the server recorded it.
struct TdsRequest {
  int connection = 0;
  std::string kind;                 // prelogin, login, batch, rpc, attention, other
  std::vector<std::string> fields;  // what it carried
};

class LoopbackServer {
 public:
  enum class Mode { Scripted, Silent };

  // Starts the server with the given script (see LoopbackTdsServer.cpp); a
  // scripted server's port gets its Kerberos ticket.
  explicit LoopbackServer(const std::string& script = "", Mode mode = Mode::Scripted);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();  // ends the server and waits for it

  [[nodiscard]] int port() const { return port_; }
  // The server as a connection string or the registry names it.
  [[nodiscard]] std::string ServerName() const { return "127.0.0.1," + std::to_string(port_); }
  // Everything the driver needs in a process that connects to this server.
  [[nodiscard]] std::map<std::string, std::string> Environment() const;
  // Sets that environment in this process.
  void UseInThisProcess() const;

  // The file in which the server records each request as it comes.
  [[nodiscard]] std::string RecordPath() const { return (directory_.path() / "record").string(); }
  [[nodiscard]] std::vector<TdsRequest> Requests() const;
  // The texts of the SQL batches, in order.
  [[nodiscard]] std::vector<std::string> Batches() const;

 private:
  TempDir directory_{"schedconv-tds"};
  pid_t pid_ = -1;
  int input_ = -1;  // the server's standard input; closing it ends the server
  int port_ = 0;
};

// The connection string the product builds for a plain connection, to the
// given server and database.
std::string SqlServerConnectionString(const std::string& server, const std::string& database);

}  // namespace schedconv::test
