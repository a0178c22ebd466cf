// A SQL Server that accepts the connection and never answers: each of the two
// connection attempts ends at its login timeout, and the run ends with the
// connection failure instead of waiting for ever.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "e2e/E2eProject.h"

namespace schedconv::test {
namespace {

// Two attempts of 15 seconds each; the bound only tells "ends" from "hangs".
constexpr auto kGenerousBound = std::chrono::seconds(150);

TEST(SqlServerTimeoutTest, ASilentServerEndsTheRunWithTheConnectionFailure) {
  const LoopbackServer server("", LoopbackServer::Mode::Silent);
  E2eProject project;
  const std::filesystem::path log = project.root() / "schedconv.log";
  project.AddEnvironment(server.Environment());
  project.AddEnvironment({{"SCHEDCONV_LOG", log.string()}});
  project.WriteSettings(kDemoSettings);
  project.InstallRecordingScheduler();
  project.WriteRegistry(project.InstallDir().string(), server.ServerName());

  const auto start = std::chrono::steady_clock::now();
  const ProcessResult result = project.RunMode(0);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::cout << "The run ended after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms\n";

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "schedconv: Failed to open database connection\n");
  EXPECT_LT(elapsed, kGenerousBound);
  EXPECT_EQ(project.SchedulerRecord(), "");
  // Both connection strings reached the server, each on a connection of its own.
  const std::vector<TdsRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].kind, "connected");
  EXPECT_EQ(requests[1].kind, "connected");
  const std::string why = "did not open: the server " + server.ServerName() +
                          " did not answer in time";
  EXPECT_TRUE(EventsInOrder(LogEvents(ReadFile(log)),
                            {"database: the plain connection " + why,
                             "database: the attaching connection " + why}));
}

// The project check says the same in its words, for each attempt.
TEST(SqlServerTimeoutTest, CheckSaysTheServerDidNotAnswerInTime) {
  const LoopbackServer server("", LoopbackServer::Mode::Silent);
  E2eProject project;
  project.AddEnvironment(server.Environment());
  project.WriteSettings(kDemoSettings);
  project.WriteRegistry(project.InstallDir().string(), server.ServerName());
  const ProcessResult check = RunProcess(SCHEDCONV_INSPECT_BINARY, {"check", project.dir().string()},
                                         project.Environment());
  const std::string why = "did not open: the server " + server.ServerName() +
                          " did not answer in time\n";
  EXPECT_THAT(check.out, testing::HasSubstr("error   connection: database XJV120_"));
  EXPECT_THAT(check.out, testing::HasSubstr(why + "error   connection: attaching "));
  EXPECT_THAT(check.out, testing::HasSubstr(why + "error   database: does not open: the "
                                                  "converter ends with \"Failed to open database "
                                                  "connection\"\n"))
      << check.out;
}

}  // namespace
}  // namespace schedconv::test
