// The argument texts "--help" and "--version": the usage or the version on
// standard output, exit code 0, and no file read; every other text, however
// close, is read as a hand-off request as ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "E2eProject.h"

namespace schedconv::test {
namespace {

namespace fs = std::filesystem;

// The paths of the file calls in an strace log that the dynamic loader does
// not make (its cache and the libraries), and the program's own start.
std::vector<std::string> PathsBeyondTheLoader(const std::string& trace,
                                              const std::string& program) {
  std::vector<std::string> paths;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // The call's first quoted argument is its path: "" for a call on a
    // descriptor alone.
    const std::size_t open = line.find('"');
    if (open == std::string::npos) {
      continue;
    }
    const std::size_t close = line.find('"', open + 1);
    const std::string path = line.substr(open + 1, close - open - 1);
    if (path.empty()) {
      continue;
    }
    // /proc/self: the process's own view, which a sanitizer's runtime reads.
    const bool loader = path.rfind("/etc/ld.so.", 0) == 0 || path.rfind("/lib/", 0) == 0 ||
                        path.rfind("/lib64/", 0) == 0 || path.rfind("/usr/lib/", 0) == 0 ||
                        path.rfind("/proc/self/", 0) == 0;
    if (!loader && path != program) {
      paths.push_back(path);
    }
  }
  return paths;
}

class ProgramInformationTest : public ::testing::Test {
 protected:
  ProgramInformationTest() {
    project_.UseDemoProject();
    project_.AddEnvironment({{"SCHEDCONV_LOG", (project_.root() / "schedconv.log").string()}});
  }

  // The files the program touched on the argument text, as strace saw them.
  [[nodiscard]] std::vector<std::string> FilesTouched(const std::string& argument) const {
    const fs::path trace = project_.root() / "trace";
    std::map<std::string, std::string> environment = project_.Environment();
    // In a sanitized build: the leak checker cannot run under strace, and
    // reports go to standard error instead of files that the trace would list.
    if (std::getenv("ASAN_OPTIONS") != nullptr) {
      environment["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    if (std::getenv("UBSAN_OPTIONS") != nullptr) {
      environment["UBSAN_OPTIONS"] = "halt_on_error=1";
    }
    const ProcessResult traced = RunProcess(
        FindProgram("strace"),
        {"-f", "-qq", "-e", "trace=%file", "-o", trace.string(), SchedconvBinary(), argument},
        environment);
    EXPECT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_EQ(traced.err.find("Sanitizer"), std::string::npos) << traced.err;
    return PathsBeyondTheLoader(ReadFile(trace), SchedconvBinary());
  }

  E2eProject project_;
};

TEST_F(ProgramInformationTest, HelpShowsTheUsageAndVersionTheVersionAndNothingIsRead) {
  struct Case {
    const char* argument;
    const char* startsWith;
    std::vector<const char*> holds;
  };
  const std::vector<Case> cases{
      {"--help",
       "Usage: schedconv MODE,\"PROJECT-DIRECTORY\"\n       schedconv --help | --version\n",
       {"\n  0  the schedule with the job lines of table J\n",
        "\n  1  the schedule without the job lines\n", "  sch0000.tmp ", "  sch0001.tmp ",
        "  REPORTS.sqlite ", "  Reports.sum ", "  <base>.ZUN ", "  <base>.sum ", "  handoff.lck ",
        "$SCHEDCONV_REGISTRY, else $XDG_CONFIG_HOME/schedconv/registry.reg,\n"
        "else ~/.config/schedconv/registry.reg.",
        "\n  SCHEDCONV_LOG=FILE ", "\n  SCHEDCONV_EMBEDDED_ENGINE=odbc\n",
        "\n  SCHEDCONV_UNATTENDED=1 ", "<project directory>/<base>", "\nPages\n",
        "\n  troubleshooting.md ",
        "\nThey are in /usr/share/doc/schedconv/docs, compressed (zless reads them).\n"}},
      {"--version", "schedconv " SCHEDCONV_VERSION "\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const ProcessResult result = project_.Run(c.argument);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind(c.startsWith, 0), 0U) << result.out;
    for (const char* part : c.holds) {
      EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
    if (c.holds.empty()) {
      EXPECT_EQ(result.out, c.startsWith);
    }
    EXPECT_FALSE(fs::exists(project_.root() / "schedconv.log")) << "the log was opened";
    if (!FindProgram("strace").empty()) {
      EXPECT_EQ(FilesTouched(c.argument), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(project_.SchedulerRecord(), "");
}

// The same file check sees a run's reads: without them it would prove nothing.
TEST_F(ProgramInformationTest, TheFileCheckSeesWhatARunReads) {
  if (FindProgram("strace").empty()) {
    GTEST_SKIP() << "strace is not installed (Debian's strace package brings it)";
  }
  const std::vector<std::string> touched = FilesTouched("--helpx");
  EXPECT_NE(std::find(touched.begin(), touched.end(), "/sch0000.tmp"), touched.end());
  EXPECT_NE(
      std::find(touched.begin(), touched.end(), (project_.root() / "schedconv.log").string()),
      touched.end());
}

TEST_F(ProgramInformationTest, EveryOtherTextIsAHandOffRequestAsBefore) {
  // No comma and no quote: mode 0 with an empty directory, so the settings
  // file is looked for in the root.
  for (const char* argument : {"--help ", " --help", "--HELP", "-h", "help", "--help --version",
                               "--version=1", "--helpx", "-?"}) {
    SCOPED_TRACE(argument);
    const ProcessResult result = project_.Run(argument);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("schedconv: OnNewSchedule-Could not open: /sch0000.tmp\nError:", 0),
              0U)
        << result.err;
  }
  // With a comma and the quoted directory the hand-off runs, as mode 0.
  const ProcessResult run = project_.Run("--help,\"" + project_.dir().string() + "\"");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(project_.Read("Reports.sum"), ExpectedFile("mode0/Reports.sum"));
  EXPECT_EQ(project_.SchedulerRecord(), "1\n" + (project_.dir() / "PRJ1").string() + "\n");
}

// --- The registry values, as the usage, the manual page and the README list them

// The checkout: the tests' folder is in it.
const fs::path kSources = fs::path(SCHEDCONV_TEST_SOURCE_DIR) / "..";

// Each value as its whole key and its name, in the order listed.
using RegistryValueList = std::vector<std::pair<std::string, std::string>>;

// The usage's "Registry values": each key on a line of its own (two blanks
// before it), each value's name below it (four blanks), its meaning after it
// or, below a long name, on the next line (more blanks).
RegistryValueList ListedInUsage(const std::string& usage) {
  RegistryValueList values;
  std::istringstream lines(usage.substr(usage.find("\nRegistry values\n") + 17));
  std::string key;
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    if (line.rfind("  HKEY_", 0) == 0) {
      key = line.substr(2);
    } else if (line.rfind("    ", 0) == 0 && line[4] != ' ') {
      values.emplace_back(key, line.substr(4, line.find("  ", 4) - 4));
    }
  }
  return values;
}

// The manual page's REGISTRY section: ".SS <key>", then ".TP" and ".B <name>"
// for each value.
RegistryValueList ListedInManualPage(const std::string& page) {
  RegistryValueList values;
  std::istringstream lines(page.substr(page.find("\n.SH REGISTRY\n")));
  std::string key;
  std::string previous;
  for (std::string line; std::getline(lines, line) && line.rfind(".SH ENVIRONMENT", 0) != 0;) {
    if (line.rfind(".SS ", 0) == 0) {
      key = ReplaceAll(line.substr(4), "\\e", "\\");
    } else if (previous == ".TP" && line.rfind(".B ", 0) == 0) {
      values.emplace_back(key, line.substr(3));
    }
    previous = line;
  }
  return values;
}

// The README's table of the configuration: "| `<key>` | `<name>` | ..." or
// "| the same key | `<name>` | ...".
RegistryValueList ListedInReadme(const std::string& readme) {
  RegistryValueList values;
  std::istringstream lines(readme.substr(readme.find("\n## Configuration\n")));
  std::string key;
  for (std::string line; std::getline(lines, line);) {
    const bool sameKey = line.rfind("| the same key | `", 0) == 0;
    if (!sameKey && line.rfind("| `HKEY_", 0) != 0) {
      continue;
    }
    const std::size_t name = line.find("| `", sameKey ? 0 : 3) + 3;
    if (!sameKey) {
      key = line.substr(3, line.find('`', 3) - 3);
    }
    values.emplace_back(key, line.substr(name, line.find('`', name) - name));
  }
  return values;
}

TEST(RegistryValuesTest, TheUsageTheManualPageAndTheReadmeListTheSameValues) {
  const E2eProject project;
  const std::string usage = project.Run("--help").out;
  const RegistryValueList listed = ListedInUsage(usage);
  const std::string user = "HKEY_CURRENT_USER\\Software\\OrvikTech\\Orvik Tolvex Products\\";
  EXPECT_EQ(listed,
            (RegistryValueList{
                {"HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex Products\\ZQP", "SourceDir"},
                {user + "40.0\\Tabulor\\InstallDir", "SQL Server Database Info"},
                {user + "40.0\\Tabulor\\InstallDir", "SQL Server ODBC Driver"},
                {user + "40.0\\Tabulor\\InstallDir", "SQL Server Trust Server Certificate"},
                {user + "ZQP", "DiagnosticLog"},
            }))
      << usage;
  EXPECT_EQ(ListedInManualPage(ReadFile(kSources / "packaging" / "man" / "schedconv.1.in")),
            listed);
  EXPECT_EQ(ListedInReadme(ReadFile(kSources / "README.md")), listed);
}

// --- The pages, as the usage and the manual page name them

// The usage's "Pages": each page's file name, two blanks before it.
std::vector<std::string> PagesInUsage(const std::string& usage) {
  std::vector<std::string> pages;
  std::istringstream lines(usage.substr(usage.find("\nPages\n") + 7));
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    pages.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return pages;
}

// The manual page's SEE ALSO: ".TP", then ".B docs/<page>.gz" for each page
// of docs/, compressed as the package holds it.
std::vector<std::string> PagesInManualPage(const std::string& page) {
  std::vector<std::string> pages;
  std::istringstream lines(page.substr(page.find("\n.SH SEE ALSO\n")));
  std::string previous;
  for (std::string line; std::getline(lines, line); previous = line) {
    if (previous == ".TP" && line.rfind(".B docs/", 0) == 0 && line.size() > 11 &&
        line.compare(line.size() - 3, 3, ".gz") == 0) {
      pages.push_back(line.substr(8, line.size() - 11));
    }
  }
  return pages;
}

TEST(PagesTest, TheUsageAndTheManualPageNameTheSamePagesAndEachIsThere) {
  const E2eProject project;
  const std::vector<std::string> pages = PagesInUsage(project.Run("--help").out);
  EXPECT_EQ(pages, (std::vector<std::string>{"configuration.md", "handoff-files.md",
                                             "troubleshooting.md", "making-a-project.md"}));
  EXPECT_EQ(PagesInManualPage(ReadFile(kSources / "packaging" / "man" / "schedconv.1.in")), pages);
  for (const std::string& page : pages) {
    EXPECT_TRUE(fs::is_regular_file(kSources / "docs" / page)) << page;
  }
}

}  // namespace
}  // namespace schedconv::test
