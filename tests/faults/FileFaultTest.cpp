// Files that cannot be written in full and a scheduler that crashes: a
// summary file cut short by a file size limit or a full device ends the run
// with "Could not write" before anything is handed off, and a device in its
// place is not opened at all; a header path that
// cannot be replaced is reported and the hand-off goes on; the scheduler's
// crash is its own, and the exit code stays 0.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

// prlimit sets the limit for the converter alone and leaves SIGXFSZ at its
// default action, which would end the converter without a word at the first
// write past the limit; the converter ignores the signal and reports the
// failed write.
TEST(FileSizeLimitTest, ASummaryFileCutShortEndsTheRunWithCouldNotWrite) {
  const E2eProject project;
  UseLargeSummaryProject(project);
  const HandedOffFiles earlier = RunCompleteHandOff(project, 1);
  const std::uintmax_t summarySize = fs::file_size(project.dir() / "Reports.sum");
  const std::uintmax_t limit = summarySize / 2;
  // The database, its journal and the captured output all stay below the
  // limit: only the summary file reaches it.
  ASSERT_LT(fs::file_size(project.Database()) * 2, limit);

  const ProcessResult result =
      project.RunModeUnder({FindProgram("prlimit"), "--fsize=" + std::to_string(limit), "--"}, 1);
  const fs::path summary = project.dir() / "Reports.sum";
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "Error: Could not write " + summary.string() + "\n");
  EXPECT_EQ(fs::file_size(summary), limit);
  EXPECT_EQ(project.SchedulerRecord(), "");
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
}

// A full device: the summary file is the project owner's own link to a file
// on a file system of the test's own whose one page a file holding one byte
// has taken, so that the open succeeds and every write fails. (A link to
// /dev/full is no regular file, which is never written: see below.)
TEST(FullDeviceTest, ASummaryFileOnAFullDeviceEndsTheRunWithCouldNotWrite) {
  const E2eProject project;
  project.UseDemoProject();
  const HandedOffFiles earlier = RunCompleteHandOff(project, 0);
  const fs::path full = project.root() / "full";
  fs::create_directory(full);
  const SmallFileSystem small(full, "4k");
  if (!small.Problem().empty()) {
    GTEST_SKIP() << "no file system of the test's own can be made here (" << small.Problem()
                 << "); this case needs root or CAP_SYS_ADMIN";
  }
  WriteFile(full / "filler", "x");
  small.LeaveFree(0);
  const fs::path summary = project.dir() / "Reports.sum";
  fs::remove(summary);
  fs::create_symlink(full / "Reports.sum", summary);

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "Error: Could not write " + summary.string() + "\n");
  EXPECT_EQ(project.SchedulerRecord(), "");
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
}

// What is no regular file in the place of the summary file (a device, here
// a link to /dev/full) is never opened for writing: the run ends at the
// summary file with the notice that it could not be opened.
TEST(FullDeviceTest, ADeviceInThePlaceOfTheSummaryFileIsNotOpened) {
  const E2eProject project;
  project.UseDemoProject();
  const HandedOffFiles earlier = RunCompleteHandOff(project, 0);
  const fs::path summary = project.dir() / "Reports.sum";
  fs::remove(summary);
  fs::create_symlink("/dev/full", summary);

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "Error: Could not open " + summary.string() + " for writting\n");
  EXPECT_EQ(project.SchedulerRecord(), "");
  EXPECT_TRUE(ReadHandedOffFiles(project) == earlier);
}

// The header file replaces only a regular file: a FIFO of its name is left
// as it is, reported as a file that could not be opened, and the hand-off
// goes on.
TEST(SpecialHeaderPathTest, AFifoInThePlaceOfTheHeaderIsLeftAloneAndTheHandOffGoesOn) {
  const E2eProject project;
  project.UseDemoProject();
  InstallArgumentRecordingScheduler(project);
  const fs::path header = project.dir() / "PRJ1.ZUN";
  ASSERT_EQ(::mkfifo(header.c_str(), 0600), 0);

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "Error: Could not open " + header.string() + " for writting\n");
  EXPECT_TRUE(fs::is_fifo(header));
  EXPECT_EQ(LeftoverReplacements(project), std::vector<std::string>{});
  EXPECT_EQ(project.Read("PRJ1.sum"), project.Read("Reports.sum"));
  EXPECT_EQ(project.Read("Reports.sum"), ExpectedFile("mode0/Reports.sum"));
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
}

TEST(CrashingSchedulerTest, TheRunEndsWithExitCode0AfterTheSchedulerCrashed) {
  const E2eProject project;
  project.UseDemoProject();
  InstallCrashingScheduler(project);

  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
  EXPECT_EQ(project.Read("PRJ1.sum"), ExpectedFile("mode0/Reports.sum"));
  EXPECT_EQ(project.Read("PRJ1.ZUN"), ExpectedFile("mode0/PRJ1.ZUN"));
}

}  // namespace
}  // namespace schedconv::test
