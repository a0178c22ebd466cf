// The diagnostic log's file: where the settings ask for it, the form of its
// lines, appending, and what happens when it cannot be opened or written.
#include "platform/DiagnosticLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>  // setenv, unsetenv

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace schedconv::platform {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using ::testing::ElementsAre;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The event of a line, after its local time and its seconds since the start.
std::string EventOf(const std::string& line) {
  static const std::regex kLine(
      R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \+\d+\.\d{3} (.*)$)");
  std::smatch match;
  if (!std::regex_match(line, match, kLine)) {
    return "(not a log line: " + line + ")";
  }
  return match[1];
}

std::vector<std::string> Events(const std::string& text) {
  std::vector<std::string> events;
  for (const std::string& line : Lines(text)) {
    events.push_back(EventOf(line));
  }
  return events;
}

// The environment variable set for one test, and unset again afterwards.
class ScopedVariable {
 public:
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
    DiagnosticLog log = DiagnosticLog::Open(path);
    ASSERT_TRUE(log.On());
    log.Event("run {} of {}", 1, "P1");
    log.Write("a report\nof three\r\nlines");
  }
  {
    DiagnosticLog log = DiagnosticLog::Open(path);
    log.Event("run {}", 2);
  }
  EXPECT_THAT(Events(ReadFile(path)),
              ElementsAre("run 1 of P1", "a report of three  lines", "run 2"));
}

TEST(DiagnosticLog, ThePathComesFromTheEnvironmentThenTheRegistry) {
  const TempDir dir;
  const std::string registry = (dir.path() / "registry.reg").string();
  WriteFile(registry,
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\OrvikTech\\Orvik Tolvex "
            "Products\\ZQP]\r\n\"DiagnosticLog\"=\"/var/log/from-registry.log\"\r\n");
  const ScopedVariable registryFile("SCHEDCONV_REGISTRY", registry);
  {
    const ScopedVariable variable("SCHEDCONV_LOG", "/var/log/from-environment.log");
    EXPECT_EQ(DiagnosticLogPath(), "/var/log/from-environment.log");
  }
  {
    const ScopedVariable empty("SCHEDCONV_LOG", "");
    EXPECT_EQ(DiagnosticLogPath(), "/var/log/from-registry.log");
  }
  WriteFile(registry, "REGEDIT4\r\n");
  EXPECT_EQ(DiagnosticLogPath(), std::nullopt);
  EXPECT_FALSE(DiagnosticLog::FromSettings().On());

  const std::string path = (dir.path() / "asked-for.log").string();
  const ScopedVariable variable("SCHEDCONV_LOG", path);
  DiagnosticLog log = DiagnosticLog::FromSettings();
  log.Event("asked for");
  EXPECT_THAT(Events(ReadFile(path)), ElementsAre("asked for"));
}

TEST(DiagnosticLog, ALogThatCannotBeOpenedSaysSoOnceAndStaysOff) {
  const TempDir dir;
  const std::string path = (dir.path() / "no such folder" / "schedconv.log").string();
  ::testing::internal::CaptureStderr();
  DiagnosticLog log = DiagnosticLog::Open(path);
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
  ASSERT_TRUE(log.On());
  log.Event("first");
  log.Event("second");
  const std::string notices = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(log.On());
  EXPECT_EQ(notices,
            "schedconv: Could not write the diagnostic log /dev/full: No space left on device. "
            "The hand-off goes on without it.\n");
}

}  // namespace
}  // namespace schedconv::platform
