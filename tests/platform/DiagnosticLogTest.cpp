// The diagnostic log's file: where the settings ask for it, the form of its
// lines, appending, and what happens when it cannot be opened or written.
#include "platform/DiagnosticLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>  // setenv, unsetenv

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace schedconv::platform {
namespace {

using test::LogEvents;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using ::testing::ElementsAre;

// The environment variable set for one test, and unset again afterwards.
class ScopedVariable {
 public:
  // Keeps the pointer, not a copy of the name, so the name must outlive the object; the tests pass
  // literals. The 1 lets setenv replace a value that is already set.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { ::unsetenv(name_); }

 private:
  const char* name_;
};

TEST(DiagnosticLog, EachEventIsOneTimedLineAndRunsAppendTheirSections) {
  const TempDir dir;
  const std::string path = (dir.path() / "schedconv.log").string();
  {
    // The inner scope closes the first run's log before the second opens the same path, so the
    // second Open meets a file that already has content.
    DiagnosticLog log = DiagnosticLog::Open(path);
    ASSERT_TRUE(log.On());
    log.Event("run {} of {}", 1, "P1");
    // A line break would split the event, so each CR and each LF becomes one space: "report\nof"
    // gets one space and "three\r\nlines" gets two.
    log.Write("a report\nof three\r\nlines");
  }
  {
    DiagnosticLog log = DiagnosticLog::Open(path);
    log.Event("run {}", 2);
  }
  EXPECT_THAT(LogEvents(ReadFile(path)),
              ElementsAre("run 1 of P1", "a report of three  lines", "run 2"));
}

TEST(DiagnosticLog, ThePathComesFromTheEnvironmentThenTheRegistry) {
  const TempDir dir;
  const std::string registry = (dir.path() / "registry.reg").string();
  WriteFile(registry,
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\OrvikTech\\Orvik Tolvex "
            "Products\\ZQP]\r\n\"DiagnosticLog\"=\"/var/log/from-registry.log\"\r\n");
  // Stays set to the end of the test, so rewriting the file below changes what the same path
  // yields.
  const ScopedVariable registryFile("SCHEDCONV_REGISTRY", registry);
  {
    const ScopedVariable variable("SCHEDCONV_LOG", "/var/log/from-environment.log");
    EXPECT_EQ(DiagnosticLogPath(), "/var/log/from-environment.log");
  }
  {
    // An empty variable counts as unset, so the lookup goes on to the registry value.
    const ScopedVariable empty("SCHEDCONV_LOG", "");
    EXPECT_EQ(DiagnosticLogPath(), "/var/log/from-registry.log");
  }
  // With the header alone in the registry file and SCHEDCONV_LOG unset again by the scope's end,
  // neither source names a path. The log from such settings is simply off.
  WriteFile(registry, "REGEDIT4\r\n");
  EXPECT_EQ(DiagnosticLogPath(), std::nullopt);
  EXPECT_FALSE(DiagnosticLog::FromSettings().On());

  const std::string path = (dir.path() / "asked-for.log").string();
  const ScopedVariable variable("SCHEDCONV_LOG", path);
  DiagnosticLog log = DiagnosticLog::FromSettings();
  log.Event("asked for");
  EXPECT_THAT(LogEvents(ReadFile(path)), ElementsAre("asked for"));
}

TEST(DiagnosticLog, ALogThatCannotBeOpenedSaysSoOnceAndStaysOff) {
  const TempDir dir;
  // The parent folder is missing, so opening fails with ENOENT, whose text the notice carries.
  const std::string path = (dir.path() / "no such folder" / "schedconv.log").string();
  ::testing::internal::CaptureStderr();
  DiagnosticLog log = DiagnosticLog::Open(path);
  // An event sent to a log that is off is dropped without a further notice; the exact comparison
  // of stderr below would show one.
  log.Event("dropped");
  const std::string notices = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(log.On());
  EXPECT_EQ(notices, "schedconv: Could not open the diagnostic log " + path +
                         ": No such file or directory. The hand-off goes on without it.\n");
}

TEST(DiagnosticLog, ALogThatCannotBeWrittenSaysSoOnceAndStopsWriting) {
  // Every write to /dev/full fails with ENOSPC, as on a full disk.
  ::testing::internal::CaptureStderr();
  DiagnosticLog log = DiagnosticLog::Open("/dev/full");
  // Opening /dev/full succeeds, so the log is on until its first write fails.
  ASSERT_TRUE(log.On());
  log.Event("first");
  log.Event("second");
  // Taken while the log is still open, so the failure has to surface during Event and not when the
  // file is closed. The second event must add nothing.
  const std::string notices = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(log.On());
  EXPECT_EQ(notices,
            "schedconv: Could not write the diagnostic log /dev/full: No space left on device. "
            "The hand-off goes on without it.\n");
}

TEST(DiagnosticLog, ANoticeIsWrittenToTheLogAsItIsShown) {
  const TempDir dir;
  const std::string path = (dir.path() / "schedconv.log").string();
  DiagnosticLog log = DiagnosticLog::Open(path);
  // A default-constructed log is off; its notice still reaches stderr.
  DiagnosticLog off;
  ::testing::internal::CaptureStderr();
  // On stderr the title comes first as "Error: " and the text keeps its line breaks; an empty
  // title leaves out the prefix. In the log the text is joined into one line and the title stays
  // in quotes even when empty.
  ShowLoggedNotice(&log, "Could not open\nthe file", "Error", NoticeStyle::Error,
                   NoticeOwner::KeyboardFocus);
  ShowLoggedNotice(&log, "Error:\nCode = 00000001", "", NoticeStyle::Plain, NoticeOwner::None);
  ShowLoggedNotice(&off, "not logged", "schedconv", NoticeStyle::Error, NoticeOwner::None);
  ShowLoggedNotice(nullptr, "no log", "schedconv", NoticeStyle::Error, NoticeOwner::None);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: Could not open\nthe file\nError:\nCode = 00000001\nschedconv: not "
            "logged\nschedconv: no log\n");
  // Two entries for four notices: the log that is off and the null log add nothing here.
  EXPECT_THAT(LogEvents(ReadFile(path)),
              ElementsAre("notice \"Error\": Could not open the file",
                          "notice \"\": Error: Code = 00000001"));
}

}  // namespace
}  // namespace schedconv::platform
