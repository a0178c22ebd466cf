// SCHEDCONV_UNATTENDED: no notice waits. Here every notice is a line of
// standard error in any case, so the setting, set or not, leaves the run as it
// is: the notice on standard error and in the diagnostic log, and the run going
// on past it to the copy and the scheduler, as after a click on OK.
#include <gtest/gtest.h>

#include <filesystem>

#include "E2eProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

TEST(UnattendedNoticeTest, TheNoticeGoesToStandardErrorAndTheLogAndTheRunGoesOn) {
  for (const char* setting : {"", "1", "0", "yes"}) {
    SCOPED_TRACE(std::string("SCHEDCONV_UNATTENDED=") + setting);
    E2eProject project;
    project.UseDemoProject();
    const fs::path log = project.root() / "schedconv.log";
    project.AddEnvironment({{"SCHEDCONV_UNATTENDED", setting}, {"SCHEDCONV_LOG", log.string()}});
    // A folder in the header file's place: the run says so and goes on.
    fs::create_directory(project.dir() / "PRJ1.ZUN");
    const std::string notice =
        "Could not open " + (project.dir() / "PRJ1.ZUN").string() + " for writting";

    const ProcessResult result = project.RunMode(0);

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "Error: " + notice + "\n");
    EXPECT_TRUE(EventsInOrder(LogEvents(ReadFile(log)),
                              {"notice \"Error\": " + notice, "copy of *: made",
                               "scheduler * starting", "result 1: *"}));
    EXPECT_EQ(project.Read("PRJ1.sum"), project.Read("Reports.sum"));
    EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
  }
}

}  // namespace
}  // namespace schedconv::test
