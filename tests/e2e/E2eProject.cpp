#include "E2eProject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace schedconv::test {
namespace fs = std::filesystem;

namespace {

const fs::path kSourceDir = SCHEDCONV_TEST_SOURCE_DIR;

// Puts a backslash before each backslash and double quote, as .reg strings need: C:\a becomes
// C:\\a.
std::string RegistryEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      escaped.push_back('\\');
    }
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace

E2eProject::E2eProject(const std::string& projectName)
    : root_("schedconv-e2e"),
      project_(root_.path() / projectName),
      install_(root_.path() / "install") {
  // Creates missing parents too, so a project name may hold several levels, such as "My
  // Estimates/Projects/Pump Station 2".
  fs::create_directories(project_);
  fs::create_directories(install_);
  environment_ = OdbcDriverEnvironment(root_.path() / "odbc");
  environment_["SCHEDCONV_REGISTRY"] = (root_.path() / "registry.reg").string();
  WriteRegistry(install_.string());
}

// A name already set is replaced, and the change holds for every later run of this project.
void E2eProject::AddEnvironment(const std::map<std::string, std::string>& variables) {
  for (const auto& [name, value] : variables) {
    environment_[name] = value;
  }
}

void E2eProject::WriteSettings(const std::string& text) const {
  WriteFile(project_ / "sch0000.tmp", text);
}

void E2eProject::WriteAreas(const std::string& text) const {
  WriteFile(project_ / "sch0001.tmp", text);
}

// Writes the whole file anew, so values from an earlier call are gone unless given again. Without
// a sourceDir the ZQP key is still there but holds no SourceDir value.
void E2eProject::WriteRegistry(const std::optional<std::string>& sourceDir,
                               const std::string& serverName,
                               const std::map<std::string, std::string>& serverKeyValues) const {
  std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex Products\\ZQP]\r\n";
  if (sourceDir) {
    text += "\"SourceDir\"=\"" + RegistryEscaped(*sourceDir) + "\"\r\n";
  }
  text +=
      "\r\n[HKEY_CURRENT_USER\\Software\\OrvikTech\\Orvik Tolvex "
      "Products\\40.0\\Tabulor\\InstallDir]\r\n"
      "\"SQL Server Database Info\"=\"" +
      RegistryEscaped(serverName) + "\"\r\n";
  for (const auto& [name, value] : serverKeyValues) {
    text += "\"" + RegistryEscaped(name) + "\"=\"" + RegistryEscaped(value) + "\"\r\n";
  }
  WriteFile(root_.path() / "registry.reg", text);
}

// The schema goes in first because the given statements fill its tables.
void E2eProject::CreateDatabase(const std::string& sql) const {
  RunSqlite(Database(), ReadFile(kSourceDir / "fixtures" / "estimate_schema.sql"));
  RunSqlite(Database(), sql);
}

void E2eProject::ModifyDatabase(const std::string& sql) const { RunSqlite(Database(), sql); }

void E2eProject::UseDemoProject() const {
  CreateDatabase(ReadFile(kSourceDir / ".." / "demo" / "estimate.sql"));
  WriteSettings(kDemoSettings);
  WriteAreas("  1\r\n  3\r\n");
  InstallRecordingScheduler();
}

// The script stands in for the scheduler under the name span in the install directory. printf
// repeats its format for each argument, so one path gives "1" and then the path. Errors of cp are
// dropped, and the argument is recorded even if a file is missing. The record directory lies under
// the root, not the project, so a quote in the project's name cannot end the script's quoted
// paths.
void E2eProject::InstallRecordingScheduler() const {
  const fs::path span = install_ / "span";
  const fs::path record = root_.path() / "scheduler";
  WriteFile(span,
            "#!/bin/sh\n"
            "mkdir -p '" +
                record.string() +
                "'\n"
                "cp \"$1.ZUN\" \"$1.sum\" '" +
                record.string() +
                "/' 2>/dev/null\n"
                "printf '%s\\n' \"$#\" \"$@\" > '" +
                record.string() + "/argument'\n");
  // A file just written is not executable, and the program could not start it without this.
  fs::permissions(span, fs::perms::owner_all);
}

ProcessResult E2eProject::Run(const std::string& argument) const {
  return RunProcess(SchedconvBinary(), {argument}, environment_);
}

ProcessResult E2eProject::RunMode(int mode) const { return Run(ModeArgument(mode)); }

// Runs the program as the last part of another command: {"tool", "-x"} becomes tool -x, the
// binary, the mode argument. The tool must have at least one element. The extra variables win over
// the project's own, for this run only.
ProcessResult E2eProject::RunModeUnder(
    const std::vector<std::string>& tool, int mode,
    const std::map<std::string, std::string>& extraEnvironment) const {
  std::vector<std::string> arguments(tool.begin() + 1, tool.end());
  arguments.push_back(SchedconvBinary());
  arguments.push_back(ModeArgument(mode));
  std::map<std::string, std::string> environment = environment_;
  for (const auto& [name, value] : extraEnvironment) {
    environment[name] = value;
  }
  return RunProcess(tool.front(), arguments, environment);
}

std::unique_ptr<StartedProcess> E2eProject::StartMode(
    int mode, const std::map<std::string, std::string>& extraEnvironment) const {
  std::map<std::string, std::string> environment = environment_;
  for (const auto& [name, value] : extraEnvironment) {
    environment[name] = value;
  }
  return std::make_unique<StartedProcess>(
      SchedconvBinary(), std::vector<std::string>{ModeArgument(mode)}, environment);
}

// Gives one argument such as 1,"/tmp/p", in which the quotes are part of the text and keep blanks
// in the path together.
std::string E2eProject::ModeArgument(int mode) const {
  return std::to_string(mode) + ",\"" + project_.string() + "\"";
}

std::string MissingSourceDirNotice(const fs::path& registry, const std::string& problem) {
  return "schedconv: TvRegGetInstallDir() function failed for SourceDir.\nThe registry file " +
         registry.string() + " (named by SCHEDCONV_REGISTRY)" + problem + "\n";
}

// Empty text means the scheduler was not started, as the script writes this file on each start.
std::string E2eProject::SchedulerRecord() const {
  const fs::path record = root_.path() / "scheduler" / "argument";
  return fs::exists(record) ? ReadFile(record) : std::string{};
}

fs::path E2eProject::SchedulerSaw(const std::string& name) const {
  return root_.path() / "scheduler" / name;
}

std::string E2eProject::SummaryTableDump() const {
  std::string dump;
  // Without an ORDER BY the rows could come in any order and the comparison of bytes would not be
  // stable.
  for (const auto& row : QuerySqlite(Database(),
                                     "SELECT * FROM SUMSPN ORDER BY acttyp, actsrt, actcoa, "
                                     "noitem, npct01, lhours, mcost, lcost")) {
    dump += row + "\n";
  }
  return dump;
}

bool E2eProject::Exists(const std::string& name) const { return fs::exists(project_ / name); }

std::string E2eProject::Read(const std::string& name) const { return ReadFile(project_ / name); }

// Looks at the test process's own environment, so AddEnvironment does not change the answer.
// Unset, or anything but exactly "odbc", gives false.
bool ThroughOdbcDriver() {
  const char* engine = std::getenv("SCHEDCONV_EMBEDDED_ENGINE");  // NOLINT(concurrency-mt-unsafe)
  return engine != nullptr && std::string_view(engine) == "odbc";
}

std::string ExpectedFile(const std::string& name) {
  return ReadFile(kSourceDir / "e2e" / "expected" / name);
}

// The search goes on behind the inserted text: with PRJ1 replaced by PRJ1XYZ, starting again at
// the same place would find PRJ1 forever. For the loop to end, from must not be empty.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace schedconv::test
