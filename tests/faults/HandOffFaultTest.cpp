// The hand-off stopped or failed at every I/O step from the creation of
// Reports.sum to the start of the scheduler, with strace's fault injection:
// the converter is killed at, or its call fails with ENOSPC at, each write,
// rename, close, sync and unlink on the project's files, in a project that
// holds an earlier complete hand-off. After each: the database passes
// SQLite's integrity check, <base>.sum and <base>.ZUN are each the earlier
// or the new file byte for byte, the scheduler started on nothing else, and
// the next run hands off the new files.
//
// The points are found in a trace of the same run without faults. The
// database's page writes are many and alike, so a sample of them, spread
// evenly, stands for all; every other call is tried.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

struct Fault {
  const char* name;
  const char* injection;  // what strace does at the call
};

const Fault kKill{"Kill", "signal=KILL"};
const Fault kNoSpace{"NoSpace", "error=ENOSPC"};
const Fault kIoError{"IoError", "error=EIO"};

struct Call {
  const char* name;
  std::size_t samples;  // how many of its points are tried; 0 for every one
};

const Call kCalls[] = {
    {"write", 0},      // Reports.sum, the header's and the copy's new files
    {"pwrite64", 24},  // the database and its journal
    {"close", 0},     {"fsync", 0}, {"fdatasync", 0}, {"rename", 0}, {"unlink", 0},
};

struct FaultPoint {
  Call call;
  Fault fault;
};

void PrintTo(const FaultPoint& point, std::ostream* out) {
  *out << point.fault.name << " at " << point.call.name;
}

// Every call killed and failed with ENOSPC; the calls that write and put
// the hand-off files in place failed with EIO as well.
std::vector<FaultPoint> FaultPoints() {
  std::vector<FaultPoint> points;
  for (const Fault& fault : {kKill, kNoSpace}) {
    for (const Call& call : kCalls) {
      points.push_back({call, fault});
    }
  }
  for (const Call& call : kCalls) {
    const std::string name = call.name;
    if (name == "write" || name == "close" || name == "fsync" || name == "rename") {
      points.push_back({call, kIoError});
    }
  }
  return points;
}

// Every file of the project a hand-off touches, for strace's path filter.
std::vector<std::string> TracedPaths(const E2eProject& project) {
  std::vector<std::string> paths{project.dir().string()};
  for (const char* name : {"Reports.sum", "PRJ1.sum", "PRJ1.ZUN", "~PRJ1.sum", "~PRJ1.ZUN",
                           "REPORTS.sqlite", "REPORTS.sqlite-journal", "handoff.lck"}) {
    paths.push_back((project.dir() / name).string());
  }
  return paths;
}

std::vector<std::string> Strace(const E2eProject& project, const fs::path& log,
                                const std::string& syscalls, const std::string& injection) {
  std::vector<std::string> tool{FindProgram("strace"), "-o", log.string(), "-e",
                                "trace=" + syscalls};
  if (!injection.empty()) {
    tool.insert(tool.end(), {"-e", "inject=" + injection});
  }
  for (const std::string& path : TracedPaths(project)) {
    tool.insert(tool.end(), {"-P", path});
  }
  tool.emplace_back("--");
  return tool;
}

// The calls of a trace from the one that creates Reports.sum on: for each
// syscall, the numbers (counted from the start, as strace's when= counts
// them) of its calls in that window.
std::map<std::string, std::vector<std::size_t>> CallsFromSummaryFile(const std::string& trace) {
  std::map<std::string, std::size_t> seen;
  std::map<std::string, std::vector<std::size_t>> window;
  bool inWindow = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("---") || line.starts_with("+++")) {
      continue;
    }
    const std::string name = line.substr(0, paren);
    const std::size_t number = ++seen[name];
    if (name == "openat" && line.find("/Reports.sum\"") != std::string::npos &&
        line.find("O_WRONLY") != std::string::npos) {
      inWindow = true;
    }
    if (inWindow) {
      window[name].push_back(number);
    }
  }
  return window;
}

// At most `samples` of the points, the first and the last among them.
std::vector<std::size_t> Sample(const std::vector<std::size_t>& points, std::size_t samples) {
  if (samples == 0 || points.size() <= samples) {
    return points;
  }
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < samples; ++i) {
    chosen.push_back(points[i * (points.size() - 1) / (samples - 1)]);
  }
  return chosen;
}

// The project with the earlier hand-off, before the estimate changed.
struct Template {
  E2eProject project;
  HandedOffFiles earlier;
};

std::unique_ptr<Template> MakeTemplate() {
  auto made = std::make_unique<Template>();
  UseLargeSummaryProject(made->project);
  made->earlier = RunCompleteHandOff(made->project, 0);
  // The estimate changes: every record and the title line differ now.
  made->project.ModifyDatabase(
      "UPDATE QSum SET hours = hours + 1; UPDATE C SET descr = 'Large summary, revised';");
  return made;
}

// A fresh project holding the template's files.
std::unique_ptr<E2eProject> ProjectFrom(const Template& source) {
  auto project = std::make_unique<E2eProject>();
  CopyProjectFiles(source.project.dir(), project->dir());
  project->InstallRecordingScheduler();
  return project;
}

// What one point's run left, tallied for the table the test prints.
struct Tally {
  std::size_t points = 0;
  std::size_t earlierSummary = 0;
  std::size_t newSummary = 0;
  std::size_t earlierHeader = 0;
  std::size_t newHeader = 0;
  std::size_t schedulerStarted = 0;
  std::size_t tornFiles = 0;
  std::size_t damagedDatabases = 0;
};

class HandOffFaultTest : public ::testing::TestWithParam<FaultPoint> {};

TEST_P(HandOffFaultTest, EachFileIsTheEarlierOrTheNewOneAndTheNextRunIsRight) {
  if (FindProgram("strace").empty()) {
    GTEST_SKIP() << "strace is not installed (Debian's strace package brings it)";
  }
  const FaultPoint& point = GetParam();
  const std::unique_ptr<Template> source = MakeTemplate();
  const std::string callName = point.call.name;

  // The run without faults: its calls, and the new files it hands off.
  const std::unique_ptr<E2eProject> reference = ProjectFrom(*source);
  const fs::path referenceLog = reference->root() / "trace";
  const std::string allCalls = "openat,write,pwrite64,close,fsync,fdatasync,rename,unlink";
  const ProcessResult clean = reference->RunModeUnder(
      Strace(*reference, referenceLog, allCalls, ""), 0, TracedEnvironment());
  ASSERT_EQ(clean.err, "");
  const HandedOffFiles fresh = ReadHandedOffFiles(*reference);
  ASSERT_FALSE(fresh == source->earlier);
  ASSERT_NE(fresh.summaryCopy, source->earlier.summaryCopy);
  ASSERT_NE(fresh.header, source->earlier.header);
  const std::vector<std::size_t> window = CallsFromSummaryFile(ReadFile(referenceLog))[callName];
  const std::vector<std::size_t> points = Sample(window, point.call.samples);
  ASSERT_FALSE(points.empty()) << "no " << callName << " after the creation of Reports.sum";

  const auto isWhole = [&](const std::string& file, const std::string& earlier,
                           const std::string& now) { return file == earlier || file == now; };
  Tally tally;
  for (const std::size_t when : points) {
    SCOPED_TRACE(callName + " number " + std::to_string(when));
    const std::unique_ptr<E2eProject> project = ProjectFrom(*source);
    const fs::path log = project->root() / "trace";
    const std::string injection =
        callName + ":" + point.fault.injection + ":when=" + std::to_string(when);
    const ProcessResult faulted =
        project->RunModeUnder(Strace(*project, log, callName, injection), 0, TracedEnvironment());
    ++tally.points;
    if (std::string_view(point.fault.injection) == kKill.injection) {
      EXPECT_EQ(faulted.exitCode, 128 + SIGKILL) << "the converter was not killed";
      EXPECT_EQ(project->SchedulerRecord(), "") << "a killed converter started the scheduler";
    } else {
      EXPECT_EQ(faulted.exitCode, 0);
      EXPECT_NE(ReadFile(log).find("(INJECTED)"), std::string::npos) << "no fault was injected";
    }

    const std::string integrity = DatabaseIntegrity(*project);
    EXPECT_EQ(integrity, "ok");
    tally.damagedDatabases += integrity == "ok" ? 0U : 1U;
    const HandedOffFiles left = ReadHandedOffFiles(*project);
    const bool summaryWhole =
        isWhole(left.summaryCopy, source->earlier.summaryCopy, fresh.summaryCopy);
    const bool headerWhole = isWhole(left.header, source->earlier.header, fresh.header);
    EXPECT_TRUE(summaryWhole) << "PRJ1.sum is " << left.summaryCopy.size() << " bytes";
    EXPECT_TRUE(headerWhole) << "PRJ1.ZUN is " << left.header.size() << " bytes";
    tally.tornFiles += (summaryWhole ? 0U : 1U) + (headerWhole ? 0U : 1U);
    tally.earlierSummary += left.summaryCopy == source->earlier.summaryCopy ? 1U : 0U;
    tally.newSummary += left.summaryCopy == fresh.summaryCopy ? 1U : 0U;
    tally.earlierHeader += left.header == source->earlier.header ? 1U : 0U;
    tally.newHeader += left.header == fresh.header ? 1U : 0U;
    if (project->SchedulerRecord() != "") {
      // It found what the converter left, and nothing else.
      ++tally.schedulerStarted;
      EXPECT_EQ(ReadFile(project->SchedulerSaw("PRJ1.sum")), left.summaryCopy);
      EXPECT_EQ(ReadFile(project->SchedulerSaw("PRJ1.ZUN")), left.header);
    }

    ForgetSchedulerRun(*project);
    const ProcessResult next = project->RunMode(0);
    EXPECT_EQ(next.err, "") << "the run after the fault";
    EXPECT_TRUE(ReadHandedOffFiles(*project) == fresh) << "the run after the fault";
    EXPECT_EQ(project->Read("Reports.sum"), fresh.summaryCopy);
    EXPECT_NE(project->SchedulerRecord(), "") << "the run after the fault";
    EXPECT_EQ(LeftoverReplacements(*project), std::vector<std::string>{});
    EXPECT_EQ(DatabaseIntegrity(*project), "ok");
  }
  std::cout << "[ figures  ] " << point.fault.name << " at " << callName << ": " << tally.points
            << " of " << window.size() << " points; PRJ1.sum earlier " << tally.earlierSummary
            << ", new " << tally.newSummary << "; PRJ1.ZUN earlier " << tally.earlierHeader
            << ", new " << tally.newHeader << "; scheduler started " << tally.schedulerStarted
            << "; torn files " << tally.tornFiles << "; damaged databases "
            << tally.damagedDatabases << "\n";
}

INSTANTIATE_TEST_SUITE_P(Points, HandOffFaultTest, ::testing::ValuesIn(FaultPoints()),
                         [](const auto& testCase) {
                           return std::string(testCase.param.fault.name) + "At" +
                                  testCase.param.call.name;
                         });

}  // namespace
}  // namespace schedconv::test
