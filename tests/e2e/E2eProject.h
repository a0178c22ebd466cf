// A project directory with everything the host leaves there, a registry file,
// a scheduler stand-in, and the real schedconv binary run on it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace schedconv::test {

// The demo project's settings: base name PRJ1, first date 15 MAR 27.
inline constexpr const char* kDemoSettings = "PRJ1\t1\tDetail\tMONDAY\t5\t15\tMAR\t27\t \t \t \r\n";

class E2eProject {
 public:
  explicit E2eProject(const std::string& projectName = "Estimates/Projects/P1");

  [[nodiscard]] const std::filesystem::path& dir() const { return project_; }
  [[nodiscard]] const std::filesystem::path& root() const { return root_.path(); }
  [[nodiscard]] std::filesystem::path Database() const { return project_ / "REPORTS.sqlite"; }

  void WriteSettings(const std::string& text) const;
  void WriteAreas(const std::string& text) const;
  // The registry: SourceDir (absent when nullopt), the SQL Server name and
  // further string values beside it (value name -> value).
  void WriteRegistry(const std::optional<std::string>& sourceDir,
                     const std::string& serverName = "",
                     const std::map<std::string, std::string>& serverKeyValues = {}) const;
  // REPORTS.sqlite from the estimate schema and the given SQL.
  void CreateDatabase(const std::string& sql) const;
  // Runs SQL on the existing REPORTS.sqlite.
  void ModifyDatabase(const std::string& sql) const;
  // The demo estimate, settings and area selection.
  void UseDemoProject() const;
  // A scheduler that records its arguments and what it found when it started.
  void InstallRecordingScheduler() const;

  // Adds to the environment the runs get (or replaces a variable of it).
  void AddEnvironment(const std::map<std::string, std::string>& variables);

  // Runs schedconv with one argument; the default is mode,"<project>".
  [[nodiscard]] ProcessResult Run(const std::string& argument) const;
  [[nodiscard]] ProcessResult RunMode(int mode) const;
  // Runs schedconv mode,"<project>" as the last arguments of a tool that
  // starts it (strace, prlimit), whose own arguments come first.
  [[nodiscard]] ProcessResult RunModeUnder(
      const std::vector<std::string>& tool, int mode,
      const std::map<std::string, std::string>& extraEnvironment = {}) const;
  // Starts schedconv mode,"<project>" without waiting for it, with extra
  // environment variables for it and the scheduler it starts.
  [[nodiscard]] std::unique_ptr<StartedProcess> StartMode(
      int mode, const std::map<std::string, std::string>& extraEnvironment = {}) const;
  [[nodiscard]] std::string ModeArgument(int mode) const;

  // What the scheduler stand-in recorded: "<argc>\n<arg>\n", empty when it did not run.
  [[nodiscard]] std::string SchedulerRecord() const;
  [[nodiscard]] std::filesystem::path SchedulerSaw(const std::string& name) const;
  [[nodiscard]] std::string SummaryTableDump() const;
  [[nodiscard]] bool Exists(const std::string& name) const;
  [[nodiscard]] std::string Read(const std::string& name) const;

  [[nodiscard]] std::filesystem::path InstallDir() const { return install_; }
  // The environment schedconv runs in: the registry file and ODBC drivers.
  [[nodiscard]] const std::map<std::string, std::string>& Environment() const {
    return environment_;
  }

 private:
  TempDir root_;
  std::filesystem::path project_;
  std::filesystem::path install_;
  std::map<std::string, std::string> environment_;
};

// How the notice of a failed lookup of SourceDir names the value on POSIX.
inline constexpr const char* kSourceDirValue =
    "value \"SourceDir\" under [HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex "
    "Products\\ZQP]";
// That notice as standard error shows it, for the registry file `registry`
// that SCHEDCONV_REGISTRY names: the suite's own words, then the file and
// `problem`, what is wrong there and what to set.
std::string MissingSourceDirNotice(const std::filesystem::path& registry,
                                   const std::string& problem);

// True when the program under test opens the embedded database through the
// SQLite ODBC driver (its setting, SCHEDCONV_EMBEDDED_ENGINE, says odbc).
bool ThroughOdbcDriver();

// Text of a file kept with the tests.
std::string ExpectedFile(const std::string& name);
// Replaces every occurrence of `from` in `text`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

}  // namespace schedconv::test
