// A loopback TDS server and its Kerberos ticket for a program that is not a
// test of this build: the Windows suite runs schedconv.exe under Wine against
// it, and the benchmark serves its rows from it.
//
//   tds_loopback_session --script FILE [--silent] -- PROGRAM [ARGUMENT...]
//
// Starts the server with the script (see LoopbackTdsServer.cpp), gives the
// private realm's ticket for its port, and runs PROGRAM with the driver's
// environment (KRB5_CONFIG, KRB5CCNAME, TDSVER) and
//   SCHEDCONV_TDS_SERVER  the server as the registry names it (127.0.0.1,PORT)
//   SCHEDCONV_TDS_PORT    its port
//   SCHEDCONV_TDS_RECORD  the file in which the server records each request
// The server ends when PROGRAM has ended; the exit status is PROGRAM's.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "LoopbackServer.h"

namespace {

int Usage() {
  std::cerr << "usage: tds_loopback_session --script FILE [--silent] -- PROGRAM [ARGUMENT...]\n";
  return 2;
}

int RunProgram(std::vector<char*> argv) {
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::cerr << "tds_loopback_session: fork failed: " << std::strerror(errno) << "\n";
    return 1;
  }
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    std::cerr << "tds_loopback_session: cannot start " << argv[0] << ": " << std::strerror(errno)
              << "\n";
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return 1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  using schedconv::test::LoopbackServer;
  std::string scriptPath;
  LoopbackServer::Mode mode = LoopbackServer::Mode::Scripted;
  int i = 1;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    const std::string argument = argv[i];
    if (argument == "--script" && i + 1 < argc) {
      scriptPath = argv[++i];
    } else if (argument == "--silent") {
      mode = LoopbackServer::Mode::Silent;
    } else {
      return Usage();
    }
  }
  if (i + 1 >= argc || (scriptPath.empty() && mode == LoopbackServer::Mode::Scripted)) {
    return Usage();
  }
  try {
    const std::string script = scriptPath.empty() ? "" : schedconv::test::ReadFile(scriptPath);
    const LoopbackServer server(script, mode);
    for (const auto& [name, value] : server.Environment()) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::setenv("SCHEDCONV_TDS_SERVER", server.ServerName().c_str(), 1);
    ::setenv("SCHEDCONV_TDS_PORT", std::to_string(server.port()).c_str(), 1);
    ::setenv("SCHEDCONV_TDS_RECORD", server.RecordPath().c_str(), 1);
    return RunProgram(std::vector<char*>(argv + i + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "tds_loopback_session: " << error.what() << "\n";
    return 1;
  }
}
