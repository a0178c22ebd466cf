// A converter project on the SQL Server path: no database of its own, the
// loopback server named in its registry, FreeTDS registered as the SQL Server
// client; and the scripts and readings the SQL Server tests share.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "e2e/E2eProject.h"

namespace schedconv::test {

// The project database is not known to the server: the plain login fails as
// SQL Server refuses it, the login that attaches REPORTS.MDF is accepted.
inline constexpr const char* kAttachOnlyScript =
    "login\tplain\n"
    "error\t4060\t11\tCannot open database requested by the login. The login failed.\n"
    "done\tfinal\t-\terror\n"
    "login\tattach\n"
    "accept\n"
    "info\t5701\t0\tChanged database context.\n"
    "done\tfinal\t-\n";

// A project without a database of its own, whose registry names the loopback
// server (and holds `registryValues` beside it), with `extra` added to the
// environment of the run.
inline void UseServerProject(E2eProject& project, const LoopbackServer& server,
                             const std::string& areas,
                             const std::map<std::string, std::string>& extra = {},
                             const std::map<std::string, std::string>& registryValues = {}) {
  std::map<std::string, std::string> environment = server.Environment();
  environment.insert(extra.begin(), extra.end());
  project.AddEnvironment(environment);
  project.WriteSettings(kDemoSettings);
  project.WriteAreas(areas);
  project.InstallRecordingScheduler();
  project.WriteRegistry(project.InstallDir().string(), server.ServerName(), registryValues);
}

// The logins among the requests, in order.
inline std::vector<TdsRequest> LoginsOf(const std::vector<TdsRequest>& requests) {
  std::vector<TdsRequest> logins;
  std::copy_if(requests.begin(), requests.end(), std::back_inserter(logins),
               [](const TdsRequest& r) { return r.kind == "login"; });
  return logins;
}

}  // namespace schedconv::test
