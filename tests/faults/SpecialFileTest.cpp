// The host's files and the registry file as they may really be found: a
// FIFO or a device in their place, a text editor's byte order mark, a
// registry file saved by Windows' registry editor (UTF-16LE, values of other
// types), one far too large; and the file size signal, ignored by the
// converter only.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "FaultProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUtf8Mark = "\xEF\xBB\xBF";

// A FIFO at `path`, or a symbolic link from it to a device.
enum class Special { Fifo, DevZero };

void MakeSpecial(const fs::path& path, Special kind) {
  std::error_code error;
  fs::remove(path, error);
  if (kind == Special::Fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else {
    fs::create_symlink("/dev/zero", path);
  }
}

class SpecialSettingsFileTest : public ::testing::TestWithParam<Special> {};

// Opening a FIFO would wait for a writer and /dev/zero never ends: neither
// is read, and the run ends as for a file that may not be read, at once.
TEST_P(SpecialSettingsFileTest, IsCouldNotOpenWithCause5AndLocksNothing) {
  const E2eProject project;
  project.UseDemoProject();
  const fs::path settings = project.dir() / "sch0000.tmp";
  MakeSpecial(settings, GetParam());
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err,
            "schedconv: OnNewSchedule-Could not open: " + settings.string() + "\nError:5\n");
  EXPECT_FALSE(project.Exists("handoff.lck"));
  EXPECT_FALSE(project.Exists("Reports.sum"));
  EXPECT_EQ(project.SchedulerRecord(), "");
}

class SpecialAreaFileTest : public ::testing::TestWithParam<Special> {};

// An area file that is not a regular file counts as missing: no area is
// selected, as with an empty file, and the hand-off goes through.
TEST_P(SpecialAreaFileTest, SelectsNoAreaAsAnEmptyFileDoes) {
  const E2eProject project;
  project.UseDemoProject();
  project.WriteAreas("");
  const HandedOffFiles noArea = RunCompleteHandOff(project, 0);
  MakeSpecial(project.dir() / "sch0001.tmp", GetParam());
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ReadHandedOffFiles(project) == noArea);
  EXPECT_NE(project.SchedulerRecord(), "");
}

class SpecialRegistryFileTest : public ::testing::TestWithParam<Special> {};

TEST_P(SpecialRegistryFileTest, HoldsNoValues) {
  const E2eProject project;
  project.UseDemoProject();
  MakeSpecial(project.root() / "registry.reg", GetParam());
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, MissingSourceDirNotice(project.root() / "registry.reg",
                                               std::string(" is not a regular file and was not "
                                                           "read. It needs the ") +
                                                   kSourceDirValue +
                                                   ", set to the folder that holds the "
                                                   "scheduler span."));
  EXPECT_FALSE(project.Exists("Reports.sum"));
}

const auto kSpecialName = [](const auto& testCase) {
  return std::string(testCase.param == Special::Fifo ? "Fifo" : "DevZero");
};
INSTANTIATE_TEST_SUITE_P(Kinds, SpecialSettingsFileTest,
                         ::testing::Values(Special::Fifo, Special::DevZero), kSpecialName);
INSTANTIATE_TEST_SUITE_P(Kinds, SpecialAreaFileTest,
                         ::testing::Values(Special::Fifo, Special::DevZero), kSpecialName);
INSTANTIATE_TEST_SUITE_P(Kinds, SpecialRegistryFileTest,
                         ::testing::Values(Special::Fifo, Special::DevZero), kSpecialName);

// --- Byte order marks -------------------------------------------------------------

// A text editor's save puts a UTF-8 byte order mark before the base name or
// the first area code; the hand-off is the same as without it.
TEST(ByteOrderMarkTest, SettingsAndAreaFilesWithAMarkHandOffAsWithout) {
  const E2eProject project;
  project.UseDemoProject();
  project.WriteSettings(std::string(kUtf8Mark) + kDemoSettings);
  project.WriteAreas(std::string(kUtf8Mark) + "  1\r\n  3\r\n");
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(project.Read("PRJ1.sum"), ExpectedFile("mode0/Reports.sum"));
  EXPECT_EQ(project.Read("PRJ1.ZUN"), ExpectedFile("mode0/PRJ1.ZUN"));
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
  EXPECT_FALSE(project.Exists("\xEF\xBB\xBFP.sum"));
}

// --- Registry files as Windows writes them -------------------------------------------

std::string Utf16LeWithMark(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

// An export of the product's key by the registry editor, with values of
// other types before and after the installation directory.
std::string RegistryExport(const E2eProject& project) {
  return "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex Products\\ZQP]\r\n"
         "\"Version\"=dword:00000028\r\n"
         "\"Path\"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,46,00,69,00,6c,\\\r\n"
         "  00,65,00,73,00,25,00,00,00\r\n"
         "\"SourceDir\"=\"" +
         project.InstallDir().string() +
         "\"\r\n"
         "\"Flags\"=hex:01,00\r\n\r\n";
}

TEST(RegistryExportTest, AnExportInUtf16WithValuesOfOtherTypesFindsTheScheduler) {
  const E2eProject project;
  project.UseDemoProject();
  WriteFile(project.root() / "registry.reg", Utf16LeWithMark(RegistryExport(project)));
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(project.SchedulerRecord(), "1\n" + (project.dir() / "PRJ1").string() + "\n");
}

TEST(RegistryExportTest, AnExportInUtf8WithAMarkFindsTheScheduler) {
  const E2eProject project;
  project.UseDemoProject();
  WriteFile(project.root() / "registry.reg", kUtf8Mark + RegistryExport(project));
  EXPECT_EQ(project.RunMode(0).err, "");
  EXPECT_NE(project.SchedulerRecord(), "");
}

// SCHEDCONV_REGISTRY set but empty counts as unset: the file under
// XDG_CONFIG_HOME is read.
TEST(RegistryExportTest, AnEmptyRegistryVariableFallsBackToTheConfigFolder) {
  const E2eProject project;
  project.UseDemoProject();
  const fs::path config = project.root() / "config";
  fs::create_directories(config / "schedconv");
  fs::rename(project.root() / "registry.reg", config / "schedconv" / "registry.reg");
  const ProcessResult result =
      project.StartMode(0, {{"SCHEDCONV_REGISTRY", ""}, {"XDG_CONFIG_HOME", config.string()}})
          ->Wait();
  EXPECT_EQ(result.err, "");
  EXPECT_NE(project.SchedulerRecord(), "");
}

// The registry file is read up to 16 MiB: one of exactly that size is read,
// one byte more and it is not, with a notice that says why.
TEST(RegistryExportTest, AFileOfAtMost16MiBIsReadALargerOneIsRefusedWithANotice) {
  const E2eProject project;
  project.UseDemoProject();
  const std::size_t limit = std::size_t{16} << 20;
  const std::string text = RegistryExport(project);
  const std::string padding = ";" + std::string(limit - text.size() - 3, 'x') + "\r\n";
  const fs::path registry = project.root() / "registry.reg";
  WriteFile(registry, text + padding);
  ASSERT_EQ(fs::file_size(registry), limit);
  EXPECT_EQ(project.RunMode(0).err, "");
  EXPECT_NE(project.SchedulerRecord(), "");

  ForgetSchedulerRun(project);
  WriteFile(registry, text + "x" + padding);
  const ProcessResult result = project.RunMode(0);
  EXPECT_EQ(result.err, "schedconv: The registry file " + registry.string() +
                            " is larger than 16 MiB and was not read.\n" +
                            MissingSourceDirNotice(registry,
                                                   std::string(" is larger than 16 MiB and was "
                                                               "not read. It needs the ") +
                                                       kSourceDirValue +
                                                       ", set to the folder that holds the "
                                                       "scheduler span."));
  EXPECT_EQ(project.SchedulerRecord(), "");
}

// --- The file size signal ---------------------------------------------------------

// The bit of SIGXFSZ in the ignored-signals mask of a /proc/<pid>/status.
bool IgnoresFileSizeSignal(const std::string& status) {
  const std::size_t at = status.find("SigIgn:");
  EXPECT_NE(at, std::string::npos) << status;
  const unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
  return (mask >> (SIGXFSZ - 1) & 1U) != 0;
}

// The converter ignores SIGXFSZ (a write past a size limit is then an error
// it reports); the scheduler it starts has the signal at its default again.
TEST(FileSizeSignalTest, IgnoredByTheConverterAndAtItsDefaultForTheScheduler) {
  const E2eProject project;
  project.UseDemoProject();
  const fs::path seen = project.root() / "signals";
  fs::create_directories(seen);
  const fs::path span = project.InstallDir() / "span";
  WriteFile(span, "#!/bin/sh\ncat /proc/$$/status > '" + (seen / "scheduler").string() +
                      "'\ncat /proc/$PPID/status > '" + (seen / "converter").string() + "'\n");
  fs::permissions(span, fs::perms::owner_all);
  ASSERT_EQ(project.RunMode(0).err, "");
  EXPECT_TRUE(IgnoresFileSizeSignal(ReadFile(seen / "converter")));
  EXPECT_FALSE(IgnoresFileSizeSignal(ReadFile(seen / "scheduler")));
}

}  // namespace
}  // namespace schedconv::test
