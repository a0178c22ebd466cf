// schedconv-inspect: the hand-off files of schedconv made readable, and a
// project directory checked the way the converter would find it.
//
// Exit status: 0 when the input was read through (for check: when the
// converter would run through), 1 for bad input, 2 for wrong usage.
#include <exception>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "Commands.h"
#include "HandoffText.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

constexpr const char* kDescription =
    "Reads the files schedconv hands to the scheduler and checks a project directory as the "
    "converter would find it.\n"
    "Exit status: 0 when the input was read through (check: when the converter would run "
    "through), 1 for bad input (check: when it would not), 2 for wrong usage.";

// Declares the subcommands, parses the command line and runs the chosen command, whose result
// becomes the exit status. The parser writes into the local variables bound by add_option and
// add_flag, so they must live until parse has returned and hold usable values only after it.
int Run(int argc, char** argv) {
  CLI::App app(kDescription, "schedconv-inspect");
  app.set_version_flag("--version", std::string("schedconv-inspect ") + SCHEDCONV_VERSION);
  // Exactly one subcommand must be given; none, or two, ends as a usage error. The dispatch at the
  // end relies on this.
  app.require_subcommand(1);

  std::string summaryPath;
  bool csv = false;
  CLI::App* summary =
      app.add_subcommand("summary", "every record of a summary file (Reports.sum, <base>.sum)");
  // A missing required argument makes parse throw, so no command runs with an empty path for want
  // of one.
  summary->add_option("FILE", summaryPath, "the summary file")->required();
  summary->add_flag("--csv", csv, "comma-separated values as spreadsheets read them");

  std::string headerPath;
  CLI::App* header =
      app.add_subcommand("header", "the three lines of a scheduler header file (<base>.ZUN)");
  header->add_option("FILE", headerPath, "the header file")->required();

  std::string oldPath;
  std::string newPath;
  CLI::App* diff = app.add_subcommand(
      "diff", "two summary files compared record by record, matched by acttyp, actsrt and actcoa");
  diff->add_option("OLD", oldPath, "the earlier summary file")->required();
  diff->add_option("NEW", newPath, "the later summary file")->required();

  std::string totalsPath;
  CLI::App* totals = app.add_subcommand(
      "totals", "records and the sums of hours, mcost and lcost for each acttyp and in all");
  totals->add_option("FILE", totalsPath, "the summary file")->required();

  std::string projectDirectory;
  CLI::App* check = app.add_subcommand(
      "check", "what the converter would find in a project directory; writes nothing");
  check->add_option("DIR", projectDirectory, "the project directory")->required();

  try {
    // The library signals help and version requests by throwing as well. Their types derive from
    // ParseError, so their handlers must stand before it, or asking for help would end with status
    // 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    fmt::print("{}", app.help());
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    fmt::print("{}", app.help("", CLI::AppFormatMode::All));
    return 0;
  } catch (const CLI::CallForVersion&) {
    fmt::print("{}\n", app.version());
    return 0;
  } catch (const CLI::ParseError& error) {
    schedconv::inspect::ReportError(error.what());
    fmt::print(stderr, "Run 'schedconv-inspect --help' for the commands.\n");
    return kUsageStatus;
  }

  using namespace schedconv::inspect;
  if (summary->parsed()) {
    return ShowSummary(summaryPath, csv ? SummaryStyle::Csv : SummaryStyle::Table);
  }
  if (header->parsed()) {
    return ShowHeader(headerPath);
  }
  if (diff->parsed()) {
    return ShowDifferences(oldPath, newPath);
  }
  if (totals->parsed()) {
    return ShowTotals(totalsPath);
  }
  // No test is needed: the other four were ruled out above, so check is the one that was parsed. A
  // new subcommand needs its own branch before this line.
  return CheckProject(projectDirectory);
}

}  // namespace

// Catches whatever escapes Run, including failures while the options are being set up, so that the
// program ends with a message and status 1 instead of being terminated.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    schedconv::inspect::ReportError(std::string("stopped: ") + error.what());
  } catch (...) {
    // Something thrown that is not a std::exception carries no text to show.
    schedconv::inspect::ReportError("stopped on an unexpected failure");
  }
  return kFailureStatus;
}
