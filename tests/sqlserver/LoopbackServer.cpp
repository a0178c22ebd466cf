/*
 * Starts the loopback TDS server as a child process and gives the test user a Kerberos ticket for
 * it. The server's constructor writes the script, spawns the program, reads the port from its
 * output and, for a scripted server, has the shared realm fetch a ticket for that port. From then
 * on the two processes share only a pipe, whose closing ends the server, and the record file,
 * which Requests and Batches read back. A process that connects must first take over the variables
 * from Environment.
 */
#include "LoopbackServer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. The spawned server inherits the test's environment
// through it.
extern char** environ;

namespace schedconv::test {
namespace fs = std::filesystem;

namespace {

// Both configuration files and the database creation use this one name; they have to agree for the
// tools to find the realm.
constexpr const char* kRealm = "SCHEDCONV.TEST";
constexpr const char* kUser = "schedconv";

// Undoes the escaping of the server's record. Reading pairs from left to right keeps two
// backslashes followed by t as one backslash and a t, not a tab. A single backslash at the very
// end stays as it is.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    switch (text[++i]) {
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      default:
        out.push_back(text[i]);
    }
  }
  return out;
}

// Splits first and unescapes each piece afterwards, so a tab inside recorded SQL does not split
// its field. Even an empty line yields one field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(Unescaped(line.substr(start, tab == std::string::npos ? tab : tab - start)));
    if (tab == std::string::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

}  // namespace

// ---------------------------------------------------------------- Kerberos

KerberosRealm& KerberosRealm::Instance() {
  static KerberosRealm realm;
  return realm;
}

// The order matters: the tools read the files written first, the principal needs the database, and
// the keytab needs the principal. The KDC itself is not started here; its port is only fixed for
// both configurations.
KerberosRealm::KerberosRealm() : kdcPort_(ClosedLoopbackPort()) {
  const fs::path& dir = directory_.path();
  const std::string port = std::to_string(kdcPort_);
  WriteFile(dir / "krb5.conf", std::string("[libdefaults]\n\tdefault_realm = ") + kRealm +
                                   "\n\tdns_lookup_kdc = false\n\tdns_lookup_realm = false\n"
                                   "\trdns = false\n\tdns_canonicalize_hostname = false\n"
                                   "\tudp_preference_limit = 1\n[realms]\n\t" +
                                   kRealm + " = {\n\t\tkdc = 127.0.0.1:" + port + "\n\t}\n");
  WriteFile(dir / "kdc.conf",
            "[kdcdefaults]\n\tkdc_listen = 127.0.0.1:" + port +
                "\n\tkdc_tcp_listen = 127.0.0.1:" + port + "\n[realms]\n\t" + kRealm +
                " = {\n\t\tdatabase_name = " + (dir / "principal").string() +
                "\n\t\tkey_stash_file = " + (dir / "stash").string() +
                "\n\t}\n[logging]\n\tkdc = FILE:" + (dir / "kdc.log").string() + "\n");
  RunKdcTool("/usr/sbin/kdb5_util", {"create", "-s", "-r", kRealm, "-P", "loopback-master-key"});
  RunKdcTool("/usr/sbin/kadmin.local", {"-q", std::string("addprinc -randkey ") + kUser});
  RunKdcTool("/usr/sbin/kadmin.local",
             {"-q", "ktadd -k " + (dir / "user.keytab").string() + " " + kUser});
}

// Runs a tool against the private realm and turns a nonzero exit code into an exception that
// carries the tool's output. The client tools kinit and kvno go through here as well.
void KerberosRealm::RunKdcTool(const std::string& program,
                               const std::vector<std::string>& arguments) const {
  std::map<std::string, std::string> environment = Environment();
  environment["KRB5_KDC_PROFILE"] = (directory_.path() / "kdc.conf").string();
  const ProcessResult result = RunProcess(program, arguments, environment);
  if (result.exitCode != 0) {
    throw std::runtime_error(program + " failed: " + result.out + result.err);
  }
}

void KerberosRealm::AddServerTicket(int port) {
  const std::string service = "MSSQLSvc/127.0.0.1:" + std::to_string(port);
  RunKdcTool("/usr/sbin/kadmin.local", {"-q", "addprinc -randkey " + service});
  const fs::path pidFile = directory_.path() / "kdc.pid";
  // The KDC detaches once it listens; it runs while the tickets are fetched.
  RunKdcTool("/usr/sbin/krb5kdc", {"-P", pidFile.string()});
  // A failure is kept until the KDC has been stopped. Throwing at once would leave it running on
  // the realm's port.
  std::string failure;
  try {
    // kinit starts the cache afresh with the user's own ticket, which kvno then needs to request
    // the one for the service.
    RunKdcTool("/usr/bin/kinit", {"-k", "-t", (directory_.path() / "user.keytab").string(), kUser});
    RunKdcTool("/usr/bin/kvno", {service});
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Text without a number gives 0, and kill with 0 would signal this whole process group, hence
  // the test for a positive number.
  const pid_t kdc = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
  if (kdc > 0 && ::kill(kdc, SIGTERM) == 0) {
    // The detached KDC is no child of this process and cannot be waited for, so signal 0 merely
    // asks whether it still exists.
    while (::kill(kdc, 0) == 0) {  // gone before the next start takes its port
      std::this_thread::yield();
    }
  }
  if (!failure.empty()) {
    throw std::runtime_error(failure);
  }
}

std::map<std::string, std::string> KerberosRealm::Environment() const {
  return {{"KRB5_CONFIG", (directory_.path() / "krb5.conf").string()},
          {"KRB5CCNAME", "FILE:" + (directory_.path() / "ccache").string()}};
}

// ---------------------------------------------------------------- the server

LoopbackServer::LoopbackServer(const std::string& script, Mode mode) {
  const std::string scriptPath = (directory_.path() / "script").string();
  const std::string recordPath = RecordPath();
  WriteFile(scriptPath, script);
  // Creates the record up front, so Requests has a file to read even before the first connection.
  WriteFile(recordPath, "");
  std::array<int, 2> input{};
  std::array<int, 2> output{};
  // Close-on-exec keeps the test's own pipe ends out of the child. If the server inherited the
  // writing end of its own input, closing it here would not end that input.
  if (::pipe2(input.data(), O_CLOEXEC) != 0 || ::pipe2(output.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> argumentText{SCHEDCONV_TDS_SERVER, "--script", scriptPath, "--record",
                                        recordPath};
  if (mode == Mode::Silent) {
    argumentText.emplace_back("--silent");
  }
  std::vector<char*> argv;
  for (std::string& text : argumentText) {
    // These pointers lead into argumentText, which must not change until the spawn is done.
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  const int error =
      ::posix_spawn(&pid_, SCHEDCONV_TDS_SERVER, &actions, nullptr, argv.data(), environ);
  // The child's ends are closed here too. With the writing end still open, the read below would
  // not see an end if the server died before printing its port.
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  input_ = input[1];
  if (error != 0) {
    ::close(output[0]);
    throw std::runtime_error("cannot start the loopback server");
  }
  // The server's first line is its port.
  std::string line;
  char c = 0;
  while (::read(output[0], &c, 1) == 1 && c != '\n') {
    line.push_back(c);
  }
  ::close(output[0]);
  port_ = std::atoi(line.c_str());
  // A server that exits early leaves the line empty, which converts to 0 and lands here.
  if (port_ <= 0) {
    throw std::runtime_error("the loopback server did not start");
  }
  if (mode == Mode::Scripted) {
    KerberosRealm::Instance().AddServerTicket(port_);
  }
}

// Closing the input makes the server leave its loop, and the wait collects the child. The
// directory member goes only after this body, so the record outlives the server.
LoopbackServer::~LoopbackServer() {
  ::close(input_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::map<std::string, std::string> LoopbackServer::Environment() const {
  std::map<std::string, std::string> environment = KerberosRealm::Instance().Environment();
  // One protocol version: a login that times out is not tried again with another.
  environment["TDSVER"] = "7.4";
  return environment;
}

void LoopbackServer::UseInThisProcess() const {
  UseTestOdbcDrivers();
  for (const auto& [name, value] : Environment()) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

// Reads the file anew on each call, so a later call also sees later requests. A line of 3, batch
// and SELECT 1 becomes connection 3, kind batch and one field.
std::vector<TdsRequest> LoopbackServer::Requests() const {
  std::vector<TdsRequest> requests;
  std::istringstream record(ReadFile(RecordPath()));
  std::string line;
  while (std::getline(record, line)) {
    std::vector<std::string> fields = SplitTabs(line);
    // The kind and the start of the remaining fields are taken from the second place on, so a
    // shorter line has to be skipped.
    if (fields.size() < 2) {
      continue;
    }
    TdsRequest request;
    request.connection = std::atoi(fields[0].c_str());
    request.kind = fields[1];
    request.fields.assign(fields.begin() + 2, fields.end());
    requests.push_back(std::move(request));
  }
  return requests;
}

std::vector<std::string> LoopbackServer::Batches() const {
  std::vector<std::string> batches;
  for (const TdsRequest& request : Requests()) {
    if (request.kind == "batch" && !request.fields.empty()) {
      batches.push_back(request.fields.front());
    }
  }
  return batches;
}

std::string SqlServerConnectionString(const std::string& server, const std::string& database) {
  // The braces keep a semicolon in a name from ending the value.
  return "Driver={SQL Server Native Client 11.0}; Server={" + server + "}; Database={" + database +
         "}; Trusted_Connection=yes";
}

}  // namespace schedconv::test
