// Two converters on one project, mode 0 and mode 1: one hand-off at a time.
// The second waits for the project's lock while the first holds it, then
// does its own complete run, and the scheduler of each gets exactly its own
// run's files; a converter is not held up by the open scheduler of another.
//
// Nothing here depends on how long anything takes. Which converter holds
// the lock is read from /proc/locks, which one waits from its diagnostic
// log (it says so before it waits); the one that holds it
// is kept inside its hand-off by the test holding the project database and
// stopped (SIGSTOP) there, so that its wait for the database cannot run out;
// the one that waits is stopped while the first finishes, so that the
// first's scheduler has read its files before the second replaces them,
// which the lock alone cannot promise: it is released before the scheduler
// starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

// What a scheduler found, as the per-run stand-in copied it.
struct Seen {
  std::string argument;
  HandedOffFiles files;
};

Seen SeenIn(const fs::path& folder) {
  const auto read = [&folder](const char* name) {
    return fs::exists(folder / name) ? ReadFile(folder / name) : std::string{};
  };
  return {read("argument"), {read("PRJ1.sum"), read("PRJ1.ZUN")}};
}

HandedOffFiles ExpectedFor(int mode) {
  const std::string folder = "mode" + std::to_string(mode);
  return {ExpectedFile(folder + "/Reports.sum"), ExpectedFile(folder + "/PRJ1.ZUN")};
}

struct Converter {
  int mode;
  fs::path seen;
  fs::path log;
  std::unique_ptr<StartedProcess> process;
};

Converter StartConverter(const E2eProject& project, int mode,
                         std::map<std::string, std::string> environment = {}) {
  const fs::path seen = project.root() / ("seen-mode" + std::to_string(mode));
  const fs::path log = project.root() / ("mode" + std::to_string(mode) + ".log");
  environment[kSeenVariable] = seen.string();
  environment[kLogVariable] = log.string();
  return {mode, seen, log, project.StartMode(mode, environment)};
}

void ExpectOwnHandOff(const E2eProject& project, Converter& converter) {
  SCOPED_TRACE("mode " + std::to_string(converter.mode));
  const ProcessResult result = converter.process->Wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const Seen seen = SeenIn(converter.seen);
  EXPECT_EQ(seen.argument, "1\n" + (project.dir() / "PRJ1").string() + "\n");
  EXPECT_TRUE(seen.files == ExpectedFor(converter.mode))
      << "the scheduler got " << seen.files.summaryCopy.size() << " bytes of summary";
}

enum class Start { Together, Staggered };

class WaitingConverterTest : public ::testing::TestWithParam<Start> {};

TEST_P(WaitingConverterTest, WaitsForTheFirstThenEachSchedulerGetsItsOwnRunsFiles) {
  const E2eProject project;
  project.UseDemoProject();
  InstallPerRunScheduler(project);
  const fs::path lockFile = project.dir() / "handoff.lck";
  const fs::path settings = project.dir() / "sch0000.tmp";
  std::vector<Converter> converters;
  converters.reserve(2);
  Converter* first = nullptr;
  Converter* second = nullptr;
  {
    const ExclusiveLock database(project.Database());
    converters.push_back(StartConverter(project, 0));
    if (GetParam() == Start::Staggered) {
      // The first holds the project's lock and waits for the database.
      ASSERT_TRUE(WaitUntil([&] { return HoldsLock(lockFile, converters[0].process->pid()); }));
      StopProcess(converters[0].process->pid());
      // The lock keeps out no one who does not take it: the host rewrites
      // the settings, anyone reads the files.
      const std::string text = ReadFile(settings);
      WriteFile(settings, text);
      EXPECT_EQ(ReadFile(lockFile), "");
      EXPECT_EQ(project.Read("sch0001.tmp"), "  1\r\n  3\r\n");
    }
    converters.push_back(StartConverter(project, 1));
    const auto pidOf = [&converters](std::size_t i) { return converters[i].process->pid(); };
    ASSERT_TRUE(WaitUntil([&] {
      return (HoldsLock(lockFile, pidOf(0)) && WaitsForLock(converters[1].log)) ||
             (HoldsLock(lockFile, pidOf(1)) && WaitsForLock(converters[0].log));
    })) << "one converter holds the lock, the other waits for it";
    const bool zeroFirst = HoldsLock(lockFile, pidOf(0));
    first = &converters[zeroFirst ? 0 : 1];
    second = &converters[zeroFirst ? 1 : 0];
    if (GetParam() == Start::Staggered) {
      EXPECT_EQ(first->mode, 0);  // stopped already
    } else {
      StopProcess(first->process->pid());
    }
    StopProcess(second->process->pid());
  }  // the database is free again
  ContinueProcess(first->process->pid());
  ExpectOwnHandOff(project, *first);
  ContinueProcess(second->process->pid());
  ExpectOwnHandOff(project, *second);
  EXPECT_TRUE(ReadHandedOffFiles(project) == ExpectedFor(second->mode));
  EXPECT_EQ(LeftoverReplacements(project), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Starts, WaitingConverterTest,
                         ::testing::Values(Start::Together, Start::Staggered),
                         [](const auto& testCase) {
                           return std::string(testCase.param == Start::Together ? "Together"
                                                                                : "Staggered");
                         });

// The lock is released before the scheduler starts: a second request runs
// while the first one's scheduler is still open.
TEST(OpenSchedulerTest, TheNextConverterIsNotHeldUpByAnOpenScheduler) {
  const E2eProject project;
  project.UseDemoProject();
  InstallPerRunScheduler(project);
  Converter first = StartConverter(project, 0, {{kHoldVariable, "1"}});
  ASSERT_TRUE(WaitUntil([&first] { return fs::exists(first.seen / "argument"); }))
      << "the first scheduler did not start";

  Converter second = StartConverter(project, 1);
  ExpectOwnHandOff(project, second);
  EXPECT_TRUE(first.process->Running()) << "the first scheduler is still open";

  WriteFile(first.seen / "release", "");
  ExpectOwnHandOff(project, first);
}

}  // namespace
}  // namespace schedconv::test
