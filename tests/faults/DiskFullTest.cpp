// A project directory on a small file system that fills up during the
// hand-off: a tmpfs of this test's own, in a mount namespace of its own,
// sized from what the earlier hand-off used so that the space runs out
// while the header file is written, when the copy starts, halfway through
// the copy, or not at all. The database lies elsewhere (REPORTS.sqlite is a
// link to it), so that only the hand-off's files take space there. The
// earlier <base>.sum and <base>.ZUN stay whole whenever their replacement
// does not fit.
#include <gtest/gtest.h>

#include <filesystem>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

struct Room {
  const char* name;
  // Free pages left before the run: a fixed number and a share of the
  // pages the summary copy needs.
  std::uintmax_t pages;
  std::uintmax_t copyHalves;  // halves of the copy's pages
  bool headerFits;
  bool copyFits;
};

const Room kRooms[] = {
    {"NoneForTheHeader", 0, 0, false, false},
    {"NoneForTheCopy", 1, 0, true, false},
    {"HalfOfTheCopy", 1, 1, true, false},
    {"EnoughForBoth", 1, 2, true, true},
};

void PrintTo(const Room& room, std::ostream* out) { *out << room.name; }

class DiskFullTest : public ::testing::TestWithParam<Room> {};

TEST_P(DiskFullTest, WhatDoesNotFitLeavesTheEarlierFileWhole) {
  const Room& room = GetParam();
  const E2eProject project;
  const fs::path database = project.root() / "database" / "REPORTS.sqlite";
  {
    // The estimate is made in the project directory, then moved out of it.
    UseLargeSummaryProject(project);
    fs::create_directories(database.parent_path());
    fs::rename(project.Database(), database);
  }
  const SmallFileSystem small(project.dir());
  if (!small.Problem().empty()) {
    GTEST_SKIP() << "no small file system can be made here (" << small.Problem()
                 << "); the disk-full cases need root or CAP_SYS_ADMIN";
  }
  fs::create_symlink(database, project.Database());
  project.WriteSettings(kDemoSettings);
  project.WriteAreas("  1\r\n");
  const HandedOffFiles earlier = RunCompleteHandOff(project, 0);
  // The estimate changes: every record and the title differ, the sizes of
  // Reports.sum and the copy do not.
  project.ModifyDatabase(
      "UPDATE QSum SET hours = hours + 1; UPDATE C SET descr = 'Large summary, revised';");

  const std::uintmax_t copyPages =
      (fs::file_size(project.dir() / "PRJ1.sum") + kSmallFileSystemPage - 1) / kSmallFileSystemPage;
  small.LeaveFree(room.pages + copyPages * room.copyHalves / 2);
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);

  const fs::path summaryCopy = project.dir() / "PRJ1.sum";
  const fs::path header = project.dir() / "PRJ1.ZUN";
  std::string notices;
  if (!room.headerFits) {
    notices += "Error: Could not write " + header.string() + "\n";
  }
  if (!room.copyFits) {
    notices += "Error: Could not copy " + (project.dir() / "Reports.sum").string() + " to " +
               summaryCopy.string() + "\n";
  }
  EXPECT_EQ(result.err, notices);
  const HandedOffFiles left = ReadHandedOffFiles(project);
  const std::string summary = project.Read("Reports.sum");
  EXPECT_EQ(summary.size(), earlier.summaryCopy.size());
  EXPECT_NE(summary, earlier.summaryCopy);
  EXPECT_EQ(left.summaryCopy, room.copyFits ? summary : earlier.summaryCopy);
  if (room.headerFits) {
    EXPECT_NE(left.header, earlier.header);
    EXPECT_NE(left.header.find("Large summary, revised"), std::string::npos);
  } else {
    EXPECT_EQ(left.header, earlier.header);
  }
  EXPECT_EQ(LeftoverReplacements(project), std::vector<std::string>{});
  // The scheduler started, on what the converter left.
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
  EXPECT_EQ(ReadFile(project.SchedulerSaw("PRJ1.sum")), left.summaryCopy);
  EXPECT_EQ(ReadFile(project.SchedulerSaw("PRJ1.ZUN")), left.header);
}

INSTANTIATE_TEST_SUITE_P(Rooms, DiskFullTest, ::testing::ValuesIn(kRooms),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace schedconv::test
