// Another hand-off of the project holds its lock past the 60 seconds a
// converter waits: the converter then says so and touches nothing. The
// holder is a real converter, kept inside its hand-off by the test holding
// the database and then stopped (SIGSTOP) with the lock, so the outcome does
// not depend on how long anything takes; the test lasts the minute of the
// wait. The waiting converter is started by a real parent as it is, and by
// one that blocks SIGALRM and one that ignores it (both inherited across
// exec): the wait depends on no signal and ends on time all the same.
#include <gtest/gtest.h>

#include <filesystem>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

class HeldHandOffTest : public ::testing::TestWithParam<const char*> {};

TEST_P(HeldHandOffTest, PastTheWaitTheSecondConverterSaysSoAndTouchesNothing) {
  const E2eProject project;
  (void)UseHandedOffDemoProject(project);
  const ProjectState before = StateOf(project);
  const fs::path lockFile = project.dir() / "handoff.lck";

  const fs::path holderSeen = project.root() / "seen-holder";
  std::unique_ptr<StartedProcess> holder;
  {
    const ExclusiveLock database(project.Database());
    holder = project.StartMode(1, {{kSeenVariable, holderSeen.string()}});
    ASSERT_TRUE(WaitUntil([&] { return HoldsLock(lockFile, holder->pid()); }));
    StopProcess(holder->pid());
  }  // only the project's lock is held now, by a converter that does not go on

  const fs::path waiterSeen = project.root() / "seen-waiter";
  std::vector<std::string> parent;
  if (std::string(GetParam()) != "none") {
    parent = {"--sigalrm", GetParam()};
  }
  const ProcessResult waited =
      StartUnderParent(project, parent, 0, {{kSeenVariable, waiterSeen.string()}})->Wait();
  EXPECT_EQ(waited.exitCode, 0);
  EXPECT_EQ(waited.err, "schedconv: Another hand-off of this project is still running (" +
                            project.dir().string() +
                            "). This request waited 60 seconds for it and changed nothing; "
                            "start it again once the other has finished.\n");
  EXPECT_FALSE(fs::exists(waiterSeen)) << "the scheduler was started";
  ExpectUnchanged(project, before);

  // The holder goes on and hands off its own run.
  ContinueProcess(holder->pid());
  const ProcessResult held = holder->Wait();
  EXPECT_EQ(held.err, "");
  EXPECT_EQ(ReadFile(holderSeen / "PRJ1.sum"), ExpectedFile("mode1/Reports.sum"));
  EXPECT_EQ(ReadFile(holderSeen / "PRJ1.ZUN"), ExpectedFile("mode1/PRJ1.ZUN"));
}

INSTANTIATE_TEST_SUITE_P(SigalrmInParent, HeldHandOffTest,
                         ::testing::Values("none", "block", "ignore"),
                         [](const auto& testCase) { return std::string(testCase.param); });

}  // namespace
}  // namespace schedconv::test
