// check: what the converter would find in a project directory, one finding
// per line, without writing anything or starting the scheduler.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "CheckConnection.h"
#include "Commands.h"
#include "Verdict.h"
#include "WideningCheck.h"
#include "db/CScheduleRecordset.h"
#include "db/ScheduleError.h"
#include "handoff/HeaderFile.h"
#include "handoff/HeaderLayout.h"
#include "handoff/Notices.h"
#include "handoff/SummaryRecordLayout.h"
#include "platform/Platform.h"
#include "run/AreaSelection.h"
#include "run/DatabaseIdentity.h"
#include "run/ProjectFiles.h"
#include "run/ScheduleRun.h"
#include "settings/CalendarHelpers.h"
#include "settings/CalendarRecord.h"
#include "settings/ScheduleSettings.h"
#include "summary/ProjectQueries.h"
#include "summary/ProjectTables.h"
#include "summary/SummaryStatements.h"
#include "summary/SummaryTable.h"

namespace schedconv::inspect {
namespace {

// The folder of a path joined from a folder and a name (JoinPath), as the
// program holds it: on Windows text of the ANSI code page, which the C++
// library's paths would read as Latin-1.
std::string FolderOf(const std::string& path) {
  // The cut is at the last separator, which is dropped: with "/" as the separator, "/data/p1/x.db"
  // gives "/data/p1". A bare file name has no separator and gives ".", the current folder.
  // CheckSpace compares this result as text with the project directory, so a separator left at the
  // end would make one folder look like two.
  const std::size_t separator = path.rfind(platform::kPathSeparator);
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

// Prints each finding the moment it is added and keeps nothing but the number of errors. The order
// of the calls is therefore the order of the output, and a finding cannot be withdrawn once a
// later check explains it away.
class Findings {
 public:
  void Add(Verdict verdict, std::string_view subject, const std::string& text) {
    // The verdict word is padded to eight columns so that the subjects line up below each other.
    // The text is printed as it comes, so a caller that quotes a message of several lines has to
    // flatten it first, as CheckPages does.
    fmt::print("{:<8}{}: {}\n", VerdictWord(verdict), subject, text);
    errors_ += verdict == Verdict::Error ? 1 : 0;
  }
  void Ok(std::string_view subject, const std::string& text) { Add(Verdict::Ok, subject, text); }
  void Warning(std::string_view subject, const std::string& text) {
    Add(Verdict::Warning, subject, text);
  }
  void Error(std::string_view subject, const std::string& text) {
    Add(Verdict::Error, subject, text);
  }
  // Warnings do not count here: a project with warnings alone still gives exit code 0 from
  // CheckProject. Choosing between Warning and Error in a check is thus also choosing the
  // command's result.
  [[nodiscard]] bool RunsThrough() const { return errors_ == 0; }

 private:
  std::size_t errors_ = 0;
};

// --- Settings -------------------------------------------------------------------

std::size_t LineOf(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

// What the standard text-to-integer conversion makes of a field, when that
// is not the whole field.
std::optional<std::string> IntegerProblem(std::string_view text) {
  // strtol needs a terminating zero, which a view into the settings text does not have: without
  // this copy the conversion could read on into the next field.
  const std::string terminated(text);
  char* end = nullptr;
  const long value = std::strtol(terminated.c_str(), &end, 10);
  // When strtol finds no digits it leaves `end` at the start and returns 0, so "abc" is told apart
  // from a real "0" by the pointer and not by the value.
  if (end == terminated.c_str()) {
    return fmt::format("\"{}\" is no number: it reads as 0", text);
  }
  // Digits followed by something else convert up to the first character that does not fit: "12abc"
  // gives 12 with `end` on the "a". Leading white space is skipped by strtol and is no problem
  // here.
  if (*end != '\0') {
    return fmt::format("\"{}\" reads as {}: the rest is passed by", text, value);
  }
  return std::nullopt;
}

// One settings field to check: where it stands, what to call it in a finding, and which reading
// FieldProblem tries on it. The findings count fields from 1, so index 2 is printed as field 3.
struct FieldCheck {
  std::size_t index;  // from 0
  std::string_view name;
  enum { Integer, DetailLevel, Weekday, Month } kind;
};

// Index 0 is left out because it is the base name, which CheckSettings judges by itself and which
// can end the check. The fields here give warnings only. The indexes go through fields.at(), so
// one beyond the settings' field count throws instead of reading past the array.
constexpr std::array<FieldCheck, 10> kFieldChecks{{
    {1, "calendar value", FieldCheck::Integer},
    {2, "detail level", FieldCheck::DetailLevel},
    {3, "weekday the week starts on", FieldCheck::Weekday},
    {4, "workdays per week", FieldCheck::Integer},
    {5, "first date, day", FieldCheck::Integer},
    {6, "first date, month", FieldCheck::Month},
    {7, "first date, year", FieldCheck::Integer},
    {8, "calendar date, day", FieldCheck::Integer},
    {9, "calendar date, month", FieldCheck::Month},
    {10, "calendar date, year", FieldCheck::Integer},
}};

// Returns what the converter makes of a text it does not understand, or nothing when the text is
// understood. Blank fields must be left out by the caller: an empty text would be reported here as
// a bad value, though it stands for the default.
std::optional<std::string> FieldProblem(const FieldCheck& check, std::string_view text) {
  switch (check.kind) {
    case FieldCheck::Integer:
      return IntegerProblem(text);
    case FieldCheck::DetailLevel:
      // The comparison is exact, so "detail" or "GENERAL" is reported too.
      if (text != "Detail" && text != "General") {
        return fmt::format("\"{}\" is neither Detail nor General: it counts as Detail", text);
      }
      return std::nullopt;
    case FieldCheck::Weekday: {
      // The name is put in capitals before the lookup, so "Monday" and "MONDAY" are both accepted,
      // unlike the month below, which is looked up as written. The cast to unsigned char is needed
      // because toupper is undefined for negative values, which a plain char above 127 can have.
      std::string upper(text);
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      // The lookup answers with a number past the last weekday when it finds no match, so anything
      // above 7 means an unknown name. MonthIndex is read the same way, with 12 as its last good
      // value.
      if (WeekdayIndex(upper) > 7) {
        return fmt::format("\"{}\" is none of MONDAY to SUNDAY: the week starts on day 8", text);
      }
      return std::nullopt;
    }
    case FieldCheck::Month:
      if (MonthIndex(text) > 12) {
        return fmt::format(
            "\"{}\" is none of JAN to DEC (written in capitals): the month becomes 13", text);
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// Parses the settings afresh in an object of its own, so nothing left from the parse for the other
// mode can colour the record. The mode flag has to be set before ParseSettings, as the record may
// depend on it.
std::string CalendarRecordFor(std::string_view settingsText, std::int32_t modeFlag) {
  ScheduleSettings settings;
  settings.modeFlag = modeFlag;
  settings.ParseSettings(settingsText, Today());
  return settings.calendarRecord;
}

// The settings file; the base name when the converter would go on with it.
std::optional<std::string> CheckSettings(const std::string& directory, Findings& findings) {
  constexpr std::string_view kSubject = "settings";
  const std::string path = SettingsFilePath(directory);
  platform::FileHead head =
      platform::ReadFileHead(path, kSettingsFileHead, platform::Links::OwnOnly);
  // Without a readable file there is no base name. The empty result makes CheckProject skip the
  // checks of the paths, the header file and the summary copy, whose file names are built from it;
  // the other checks still run.
  if (head.cause != platform::kFileCauseNone) {
    findings.Error(kSubject, fmt::format("{} cannot be opened (Error:{}); the converter ends there "
                                         "with \"OnNewSchedule-Could not open\"",
                                         path, head.cause));
    return std::nullopt;
  }
  const std::optional<std::uint64_t> size = platform::RegularFileSize(path);
  // The capacity counts from where the settings start in the file and not from its first byte, so
  // the bytes ahead of that start are added before the comparison with the file size. If the size
  // cannot be found, the comparison is left out.
  const std::size_t readLimit = SettingsStart(head.content) + kSettingsCapacity;
  if (size && *size > readLimit) {
    findings.Warning(kSubject, fmt::format("{} has {} bytes: only the first {} are read", path,
                                           *size, readLimit));
  }
  const std::string_view bytes = SettingsBytes(head.content);
  const std::string_view text = SettingsText(head.content);
  // `bytes` is the whole stretch that was read and `text` the part before a zero byte. When `text`
  // is shorter, its length is the offset of that zero byte, which LineOf turns into the line to
  // name.
  if (text.size() < bytes.size()) {
    findings.Warning(kSubject, fmt::format("{} line {}: a zero byte ends the settings there", path,
                                           LineOf(bytes, text.size())));
  }
  const std::array<SettingsField, kSettingsFieldCount> fields = ReadSettingsFields(text);
  const std::string word = FirstSettingsWord(text);
  const std::string baseName = BaseNameOf(text);
  // The run checks the part of its target in the installation directory;
  // every directory gives that part the same base name.
  const std::string checkedPart = BaseNamePart(TargetPath(directory, baseName));
  // This is the one content error that ends the settings check: the converter stops at it, so what
  // the later fields say no longer matters. The part shown is the one the run itself would test,
  // not the word as typed.
  if (!BaseNamePartIsValid(checkedPart)) {
    findings.Error(kSubject,
                   fmt::format("{} line {} field 1: the base name is '{}': the converter stops at "
                               "\"Project base (root) name in P3 must be exactly 4 char\"",
                               path, LineOf(text, fields[0].offset), checkedPart));
    return std::nullopt;
  }
  // A name that is too long passes the test above because only its cut form gets that far. The
  // full word is compared here so that the user learns that the files will carry a shorter name
  // than the one typed.
  if (word.size() > kBaseNameLength) {
    findings.Warning(kSubject, fmt::format("{} line {} field 1: the base name {} is cut to {}",
                                           path, LineOf(text, fields[0].offset), word, baseName));
  }
  // Counts the fields warned about, for the remark at the end of the closing line. That line shows
  // the values as they come out after the fallbacks, so the count tells the reader that some of
  // them are not what was typed.
  std::size_t problems = 0;
  for (const FieldCheck& check : kFieldChecks) {
    const SettingsField& field = fields.at(check.index);
    if (field.text.empty()) {
      continue;  // blank: its default
    }
    if (const std::optional<std::string> problem = FieldProblem(check, field.text)) {
      ++problems;
      findings.Warning(kSubject,
                       fmt::format("{} line {} field {} ({}): {}", path, LineOf(text, field.offset),
                                   check.index + 1, check.name, *problem));
    }
  }
  // Mode 0 is parsed here and not through CalendarRecordFor because the closing line also needs
  // the general flag, the first weekday and the workdays from the same parse.
  ScheduleSettings settings;
  settings.modeFlag = kModeFlagWithJobLines;  // mode 0
  settings.ParseSettings(text, Today());
  const std::string mode0 = settings.calendarRecord;
  const std::string mode1 = CalendarRecordFor(text, kModeFlagWithoutJobLines);
  // The record is shown once when both modes agree and twice, each with its mode, when they do
  // not, since this check does not know which mode the converter will be started in.
  const std::string calendar =
      mode0 == mode1
          ? fmt::format("calendar record \"{}\"", mode0)
          : fmt::format("calendar record \"{}\" for mode 0, \"{}\" for mode 1", mode0, mode1);
  // An Ok line is printed even after warnings, because the converter does go on with these values.
  // A blank detail level is shown as Detail, its default, instead of as an empty word.
  findings.Ok(
      kSubject,
      fmt::format("{}: base name {}, detail level {} (general summary {}), week starts "
                  "{}, {} workdays, {}{}",
                  path, baseName, fields[2].text.empty() ? "Detail" : fields[2].text,
                  settings.generalFlag == 1 ? "on" : "off", settings.weekStartDay,
                  settings.workdaysPerWeek, calendar,
                  problems == 0 ? "" : fmt::format(" ({} fields read as above)", problems)));
  return baseName;
}

// --- Areas, registry, paths -------------------------------------------------------

std::vector<std::string> CheckAreas(const std::string& directory, Findings& findings) {
  constexpr std::string_view kSubject = "areas";
  const std::string path = AreaFilePath(directory);
  // Read before the test for the file, because the caller needs the codes in every case: a missing
  // file still yields a selection, which the finding below reports as code -999.
  const std::vector<std::string> codes = ReadAreaSelection(directory);
  if (platform::KindOf(path) == platform::PathKind::None) {
    findings.Warning(kSubject, path + " is missing: no area is selected (code -999)");
    return codes;
  }
  // kNoAreaSelected stands for an empty selection only when it is the sole code. CheckItems makes
  // the same test before it looks the codes up in the database.
  if (codes.size() == 1 && codes.front() == kNoAreaSelected) {
    findings.Warning(kSubject, path + " selects no area (code -999)");
    return codes;
  }
  std::string list;
  for (const std::string& code : codes) {
    list += fmt::format("{}'{}'", list.empty() ? "" : ", ", code);
    // A code that is too long stays in the list and in the count, since the file does select it;
    // the warning alone says that it will match nothing. The quotes around each code make blanks
    // in it visible.
    if (code.size() > 3) {
      findings.Warning(kSubject, fmt::format("{}: the code '{}' is longer than 3 characters and "
                                             "matches no area",
                                             path, code));
    }
  }
  findings.Ok(kSubject, fmt::format("{}: {} code{} selected: {}", path, codes.size(),
                                    codes.size() == 1 ? "" : "s", list));
  return codes;
}

// Covers two registry values of different weight. Without the installation directory the converter
// ends, so that is an Error, and the empty result makes CheckProject skip the scheduler. A missing
// server name is a Warning at most, and CheckDatabase still tries to connect.
std::optional<InstallDirectory> CheckRegistry(const DatabaseChoice& choice, Findings& findings) {
  constexpr std::string_view kSubject = "registry";
  const std::string source = platform::RegistrySource();
  InitializeProduct();
  const std::optional<InstallDirectory> installDirectory = LookUpInstallDirectory();
  if (!installDirectory) {
    // On POSIX the registry file's own account says where and what to set.
    const std::string problem = InstallDirProblemText();
    // A text from InstallDirProblemText is more exact than the general sentence and wins when
    // there is one; the sentence built here names the key and where it was looked for.
    const std::string missing =
        problem.empty()
            ? fmt::format("{} under HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex "
                          "Products\\{} is missing in {}, in either view.",
                          kInstallDirKey, kProductCode, source)
            : problem;
    findings.Error(kSubject, fmt::format("{}: {} The converter ends with \"{}\"", kInstallDirKey,
                                         missing, kInstallDirNotice));
  } else {
    findings.Ok(kSubject, fmt::format("{} = {} (from {}, {} of HKEY_LOCAL_MACHINE)",
                                      kInstallDirKey, installDirectory->path, source,
                                      platform::RegistryViewText(installDirectory->view)));
  }
  // The server name matters only to a project without a database of its own, so the choice must
  // already be made when this runs. For an embedded database a missing name is not worth a
  // warning.
  if (choice.embedded) {
    findings.Ok(kSubject, "SQL Server Database Info is not used: the project has its own database");
  } else if (choice.serverName.empty()) {
    findings.Warning(kSubject, "SQL Server Database Info is missing in " + source +
                                   ": the connection names no server");
  } else {
    findings.Ok(kSubject,
                fmt::format("SQL Server Database Info = {} (from {})", choice.serverName, source));
  }
  return installDirectory;
}

void CheckPaths(const std::string& directory, const std::string& baseName, Findings& findings) {
  // The braced list owns its strings until the loop ends, so the reference to each stays valid. A
  // path of exactly the maximum length passes, and paths that fit add no line to the output.
  for (const std::string& path : {SummaryFilePath(directory), SummaryCopyPath(directory, baseName),
                                  HeaderFilePath(TargetPath(directory, baseName))}) {
    // Each full path is measured, not just the directory: a directory within the limit can still
    // exceed it once the separator and a file name are added.
    if (path.size() > platform::kMaxPathLength) {
      findings.Error(
          "paths", fmt::format("{} is longer than {} characters", path, platform::kMaxPathLength));
    }
  }
}

// --- The project's files, asked as the converter meets them ------------------

// The run's phrase for a notice it shows, which the check quotes.
std::string Shows(const std::string& notice) {
  return fmt::format("the converter shows \"{}\"", notice);
}

// The project lock, opened as the converter opens it, before it reads the
// settings.
void CheckLock(const std::string& directory, Findings& findings) {
  // The verdicts follow what the converter does next. Where it goes on without the lock or waits
  // for it, the finding is a Warning; only a lock file that makes it stop is an Error, so that
  // case leaves the switch for the report at the end.
  constexpr std::string_view kSubject = "lock";
  using Result = platform::ExclusiveFileLock::Result;
  const std::string path = LockFilePath(directory);
  platform::ExclusiveFileLock lock;
  switch (lock.Examine(path)) {
    case Result::Acquired:
      // Examine can answer Acquired for a lock file that does not exist, so the file is looked for
      // separately to tell "will be made" from "is there and can be locked".
      findings.Ok(kSubject,
                  platform::LocateProjectFile(path).kind == platform::ProjectFile::Kind::Missing
                      ? path + " is not there yet: the converter makes it, for every user"
                      : path + " opens and can be locked");
      return;
    case Result::Unavailable:
      findings.Warning(kSubject, fmt::format("{} is not there and cannot be made: the converter "
                                             "goes on without the lock",
                                             path));
      return;
    case Result::TimedOut:
      findings.Warning(kSubject, fmt::format("{} is held by another hand-off now: the converter "
                                             "waits up to 60 seconds for it",
                                             path));
      return;
    case Result::Unusable:
      break;
  }
  findings.Error(kSubject, fmt::format("{} cannot be used ({}): {} and stops", path, lock.Problem(),
                                       Shows(LockFileUnusableNotice(path, lock.Problem()))));
}

// Reports.sum, written in place once the areas are flagged; nothing of the
// summary is built when it cannot be opened.
void CheckSummaryFile(const std::string& directory, Findings& findings) {
  // The question is whether the existing file can be written in place, which differs from the two
  // checks below: they ask whether a file can be replaced. Keep each check on the question that
  // matches how the converter writes that file.
  const std::string path = SummaryFilePath(directory);
  if (const std::optional<std::string> problem = platform::WriteInPlaceProblem(path)) {
    findings.Error("summary file", fmt::format("{}: {} and stops: the summary table is not rebuilt",
                                               *problem, Shows(CouldNotOpenNotice(path))));
    return;
  }
  findings.Ok("summary file", fmt::format("the user {} may write {}", platform::UserName(), path));
}

// <base>.ZUN, replaced after the summary is written; the run goes on without it.
void CheckHeaderFile(const std::string& directory, const std::string& baseName,
                     Findings& findings) {
  const std::string path = HeaderFilePath(TargetPath(directory, baseName));
  // Counted as an Error although the converter goes on, because the scheduler would then start
  // with the header of an earlier run. The same holds for the summary copy below.
  if (const std::optional<std::string> problem = platform::ReplaceProblem(path)) {
    findings.Error("header file",
                   fmt::format("{}: {} and goes on: the scheduler finds the earlier header file",
                               *problem, Shows(CouldNotOpenNotice(path))));
    return;
  }
  findings.Ok("header file", fmt::format("the user {} may replace {}", platform::UserName(), path));
}

// <base>.sum, the copy of Reports.sum read back once it is written.
void CheckSummaryCopy(const std::string& directory, const std::string& baseName,
                      Findings& findings) {
  const std::string from = SummaryFilePath(directory);
  const std::string to = SummaryCopyPath(directory, baseName);
  // The source is asked first and the target only when the source can be read back, so at most one
  // problem is reported, the one the copy would meet first.
  std::optional<std::string> problem = platform::ReadBackProblem(from);
  if (!problem) {
    problem = platform::ReplaceProblem(to);
  }
  if (problem) {
    findings.Error("summary copy",
                   fmt::format("{}: {} and goes on: the scheduler finds the earlier copy", *problem,
                               Shows(CouldNotCopyNotice(from, to))));
    return;
  }
  findings.Ok("summary copy", fmt::format("the user {} may read {} and replace {}",
                                          platform::UserName(), from, to));
}

// What the hand-off may need to write, and where.
struct SpaceNeed {
  std::string folder;
  std::uintmax_t bytes = 0;
  std::string parts;  // in words
};

// Where only writing could tell: the free space against what the hand-off
// may need, a summary of `records` records at most (and on the same file
// system the database's journal and new rows).
void CheckSpace(const std::string& directory, std::uintmax_t records,
                const std::optional<SpaceNeed>& database, Findings& findings) {
  // Each record counts with its fixed length plus 2 bytes. For 100 records that is 200 bytes on
  // top of the record lengths, and the directory needs the whole amount twice, once for
  // Reports.sum and once for its copy.
  const std::uintmax_t summary = records * (layout::kSummaryRecordLength + 2);
  // The size of the header file is found by building its text from blanks of the full title and
  // calendar widths and measuring it, so the figure follows any change to the header's layout
  // without a constant to keep in step.
  const std::uintmax_t header =
      HeaderFileText(std::string(kTitleWidth, ' '), std::string(layout::kCalendarRecordLength, ' '))
          .size();
  std::vector<SpaceNeed> needs{
      {directory, 2 * summary + header,
       fmt::format("{} and the new summary copy up to {} bytes each ({} records), the header "
                   "file {}",
                   kSummaryFileName, summary, records, header)}};
  if (database) {
    // Needs in the same folder draw on the same free space, so they are added up and compared
    // once. Compared singly, two needs of 60 bytes would each seem to fit into 100 free bytes. A
    // database in another folder gets a line of its own.
    if (database->folder == directory) {
      needs.front().bytes += database->bytes;
      needs.front().parts += ", " + database->parts;
    } else {
      needs.push_back(*database);
    }
  }
  for (const SpaceNeed& need : needs) {
    const platform::FreeSpace space = platform::FreeSpaceOf(need.folder);
    // Not knowing the free space is a Warning, and the loop goes on to the next folder, whose
    // space may still be readable.
    if (!space.bytes) {
      findings.Warning("space", fmt::format("the free space of {} cannot be read ({})", need.folder,
                                            space.reason));
      continue;
    }
    // Exactly enough space counts as enough. Too little is only a Warning because the need is an
    // estimate from the largest possible summary, and a selection of areas may make the real one
    // smaller.
    if (*space.bytes < need.bytes) {
      findings.Warning(
          "space",
          fmt::format("{} has {} bytes free, less than the hand-off may need there, about {} "
                      "bytes ({}): where a write does not fit, the converter's statement fails "
                      "with \"database or disk is full\", or a hand-off file keeps its earlier "
                      "content with a notice that it could not be written",
                      need.folder, *space.bytes, need.bytes, need.parts));
    } else {
      findings.Ok("space", fmt::format("{} has {} bytes free; the hand-off may need about {} there",
                                       need.folder, *space.bytes, need.bytes));
    }
  }
}

void CheckScheduler(const std::string& installDirectory, Findings& findings) {
  const std::string program = platform::JoinPath(installDirectory, platform::kSchedulerProgram);
  // Anything but a regular file counts as absent, a directory of that name included. The right to
  // start the file is asked only afterwards, so a missing program is not reported as one that is
  // not executable.
  if (platform::KindOf(program) != platform::PathKind::RegularFile) {
    findings.Error("scheduler", program +
                                    " is not there: the hand-off is written but the "
                                    "scheduler does not start");
    return;
  }
  if (!platform::MayStartFile(program)) {
    findings.Error("scheduler", program + " cannot be started: it is not executable");
    return;
  }
  findings.Ok("scheduler", program + " is there");
}

// --- The database -----------------------------------------------------------------

std::string Lower(std::string_view text) {
  // Used on both sides of each comparison of table, column and type names, so capitals in the
  // catalog or in the program's own tables do not matter. The unsigned char is needed for the same
  // reason as in FieldProblem.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Whether a column declared with `type` holds what the statements read from
// it: SQLite by the affinity its declared type gives, SQL Server by its type.
bool UsableType(bool sqlite, std::string_view type, ColumnUse use) {
  const std::string lower = Lower(type);
  if (sqlite) {
    // These three words are what gives a SQLite column text affinity, wherever they stand in the
    // declared type: "VARCHAR(30)" matches through "char". The result is used only if neither of
    // the tests below has settled the matter.
    const bool text = Contains(lower, "char") || Contains(lower, "clob") || Contains(lower, "text");
    if (lower.empty() || Contains(lower, "blob")) {
      return true;  // no affinity: values stay as stored
    }
    // This must come before the text test, because SQLite lets "int" win over "char": a type such
    // as "CHARINT" has integer affinity. It is a search within the word, so "POINT" counts as a
    // number as well.
    if (Contains(lower, "int")) {
      return use == ColumnUse::Number;
    }
    // What is left is either text or numeric. "DECIMAL(10,2)" holds none of the text words, so it
    // serves a column read as numbers and is reported for one read as text.
    return use == ColumnUse::Text ? text : !text;
  }
  // SQL Server's catalog gives the bare type name with its length in other columns, so whole names
  // are compared here. A type in neither list, such as datetime, is unusable for both purposes.
  static constexpr std::array<std::string_view, 11> kNumbers{
      "int",     "bigint", "smallint", "tinyint", "bit",       "decimal",
      "numeric", "float",  "real",     "money",   "smallmoney"};
  static constexpr std::array<std::string_view, 6> kTexts{"char",     "varchar", "nchar",
                                                          "nvarchar", "text",    "ntext"};
  return use == ColumnUse::Number
             ? std::find(kNumbers.begin(), kNumbers.end(), lower) != kNumbers.end()
             : std::find(kTexts.begin(), kTexts.end(), lower) != kTexts.end();
}

using Catalog = std::vector<std::vector<std::string>>;  // table, column, type

constexpr const char* kSqliteCatalog =
    "SELECT m.name AS table_name, p.name AS column_name, p.type AS data_type "
    "FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
    "WHERE m.type IN ('table', 'view')";
constexpr const char* kSqlServerCatalog =
    "SELECT TABLE_NAME AS table_name, COLUMN_NAME AS column_name, DATA_TYPE AS data_type "
    "FROM INFORMATION_SCHEMA.COLUMNS";

// The columns of one table in the catalog: lower-cased name and type.
std::vector<std::pair<std::string, std::string>> ColumnsOf(const Catalog& catalog,
                                                           std::string_view table) {
  // An empty result means that the table is not in the catalog, and both callers rely on that. The
  // name is lowered for comparing, while the type keeps its spelling because the findings quote
  // it.
  std::vector<std::pair<std::string, std::string>> columns;
  for (const auto& row : catalog) {
    if (Lower(row.at(0)) == Lower(table)) {
      columns.emplace_back(Lower(row.at(1)), row.at(2));
    }
  }
  return columns;
}

// True when the table is there with every column the statements read.
bool CheckTable(const ProjectTable& table, const Catalog& catalog, bool sqlite,
                Findings& findings) {
  // The return value says whether queries on this table can run at all. A column of an unsuitable
  // type gives a warning but still counts as present, since a statement can read it; only a
  // missing table or column gives false.
  const std::string subject = fmt::format("table {}", table.name);
  const auto columns = ColumnsOf(catalog, table.name);
  if (columns.empty()) {
    findings.Error(subject,
                   fmt::format("missing ({}): the summary statements fail", table.purpose));
    return false;
  }
  std::string missing;
  // columnCount limits the loop because it says how many entries of `columns` belong to this
  // table.
  for (std::size_t k = 0; k < table.columnCount; ++k) {
    const ProjectColumn& column = table.columns.at(k);
    const auto found = std::find_if(columns.begin(), columns.end(),
                                    [&](const auto& c) { return c.first == Lower(column.name); });
    if (found == columns.end()) {
      // Missing columns are gathered and reported in one finding, as in "A, B", so that the user
      // can mend the table in one go instead of running the check once for each column.
      missing += (missing.empty() ? "" : ", ") + std::string(column.name);
    } else if (!UsableType(sqlite, found->second, column.use)) {
      findings.Warning(
          subject,
          fmt::format("column {} is declared {}: the statements read {} from it", column.name,
                      found->second, column.use == ColumnUse::Number ? "numbers" : "text"));
    }
  }
  if (!missing.empty()) {
    findings.Error(subject,
                   fmt::format("has no column {}: the statements that read it fail", missing));
    return false;
  }
  findings.Ok(subject, fmt::format("{} columns the statements read are there ({})",
                                   table.columnCount, table.purpose));
  return true;
}

void CheckSummaryTable(const Catalog& catalog, Findings& findings) {
  const std::string subject = fmt::format("table {}", kSummaryTableName);
  const auto columns = ColumnsOf(catalog, kSummaryTableName);
  // Absence is fine here, unlike for the project's tables, because the run creates this one. A
  // table that exists but lacks a column is worse: the run empties it first and fails afterwards.
  // Types and extra columns are not looked at.
  if (columns.empty()) {
    findings.Ok(subject, "not there yet: the first run creates it");
    return;
  }
  std::string missing;
  for (const std::string_view name : kSummaryTableColumns) {
    if (std::none_of(columns.begin(), columns.end(),
                     [&](const auto& c) { return c.first == Lower(name); })) {
      missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
  }
  if (!missing.empty()) {
    findings.Error(subject, "is there without the column " + missing +
                                ": the run empties it and then cannot fill it");
    return;
  }
  findings.Ok(subject, "there: each run empties and refills it");
}

// Removes blanks at the end only: "AB  " becomes "AB", " AB" stays as it is, and a text of nothing
// but blanks becomes empty. Fixed-width character columns come back padded, so codes from the file
// and the database must both pass through here to compare equal.
std::string RightTrimmed(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view{}
                                                    : text.substr(0, last + 1));
}

void CheckItems(CScheduleDBHandler& handler, const std::vector<std::string>& areaCodes,
                Findings& findings) {
  const auto items = QueryRows(handler, "SELECT COUNT(*) AS items FROM G", {"items"});
  const auto eligible =
      QueryRows(handler, QueryFormFor(handler, statements::kEligibleItemCountForms), {"items"});
  // A query that failed and one that returned no row both end here, before front() is called on
  // them below. The counts are texts, which is why zero is tested as "0".
  if (!items || !eligible || items->empty() || eligible->empty()) {
    findings.Error("items", "the items of G cannot be counted");
    return;
  }
  const std::string count = items->front().front();
  if (count == "0") {
    findings.Warning("items", "G holds no item: the summary holds the seed record alone");
  } else {
    findings.Ok("items", fmt::format("{} in G, {} of them with cost sums and an activity type of "
                                     "1 to 90 (the ones areas can select)",
                                     count, eligible->front().front()));
  }
  if (areaCodes.size() == 1 && areaCodes.front() == kNoAreaSelected) {
    return;
  }
  const auto areas =
      QueryRows(handler, QueryFormFor(handler, statements::kAreaCodesForms), {"area"});
  if (!areas) {
    findings.Error("areas", "the area codes of QSum.ORIGIN cannot be read");
    return;
  }
  // Each selected code is looked for among the areas the items really have. One without a match is
  // a Warning, not an Error, since it merely selects nothing and the other codes still work.
  for (const std::string& code : areaCodes) {
    const bool known = std::any_of(areas->begin(), areas->end(), [&](const auto& row) {
      return RightTrimmed(row.front()) == RightTrimmed(code);
    });
    if (!known) {
      findings.Warning("areas", fmt::format("the code '{}' is the area of no item (characters 4 "
                                            "to 9 of QSum.ORIGIN): it selects nothing",
                                            code));
    }
  }
}

// Rows whose values are wider than their fields in the summary record: the
// converter writes them so, and every later column moves for the scheduler.
void CheckWideRows(CScheduleDBHandler& handler, Findings& findings) {
  // Limits the rows named one by one, so a project with many wide values does not bury the other
  // findings. With 13 such rows, 10 are named and the last line says that 3 more widen their
  // records.
  constexpr std::size_t kNamed = 10;
  const std::optional<std::vector<WideRow>> rows = FindWideRows(handler);
  if (!rows) {
    findings.Warning("summary",
                     "the items and job lines cannot be read to see whether their "
                     "values fit the summary record");
    return;
  }
  for (std::size_t k = 0; k < std::min(rows->size(), kNamed); ++k) {
    findings.Warning("summary",
                     fmt::format("{}: {} widens its record: every later column of the "
                                 "record moves right",
                                 (*rows)[k].source, DescribeWidening((*rows)[k].widened)));
  }
  if (rows->size() > kNamed) {
    findings.Warning("summary",
                     fmt::format("{} more rows widen their records", rows->size() - kNamed));
  }
  // The calendar is looked at apart from the rows because its width affects every record and not
  // just one. No answer and an empty answer both add no line.
  const auto calendar = CalendarWidening(handler);
  if (calendar && !calendar->empty()) {
    findings.Warning("summary", fmt::format("the project calendar (the last item of G): {} widens "
                                            "every record",
                                            DescribeWidening(*calendar)));
  }
}

// The text after "Description = " in the database layer's error report.
std::string ReportDescription(std::string_view report) {
  constexpr std::string_view kDescription = "Description = ";
  // From "Description = disk I/O error\nSource = x" this takes "disk I/O error". A report without
  // the label is returned whole, so a message is not lost, and a description on the last line runs
  // to the end because there is no newline to find.
  const std::size_t start = report.find(kDescription);
  if (start == std::string_view::npos) {
    return std::string(report);
  }
  const std::string_view rest = report.substr(start + kDescription.size());
  return std::string(rest.substr(0, rest.find('\n')));
}

// Every page of the embedded database read, as only a statement that reads
// a damaged page would find it otherwise. SQLite's library answers with the
// rows of what it found; the SQLite ODBC driver fails the query itself with
// the error a statement would meet. True when all of them read well.
bool CheckPages(CScheduleDBHandler& handler, Findings& findings) {
  constexpr std::string_view kSubject = "database";
  // The text SQLite gives a statement that reads a damaged page.
  std::string met = "database disk image is malformed";
  // Collects whatever the check produced, whether rows, the error of a query that did not open, or
  // an error thrown midway, so that one test below can judge all these cases.
  std::vector<std::string> found;
  CScheduleRecordset recordset(handler.Database());
  // Open answers 0 for failure. The error it met is then both the finding and the text quoted as
  // what the converter's statements will fail with, replacing the default above.
  if (recordset.Open("PRAGMA quick_check") == 0) {
    met = ReportDescription(recordset.ReportText());
    found.push_back(met);
  } else {
    try {
      (void)recordset.GetRecordCount();
      while (!recordset.IsEOF()) {
        CFieldValue value;
        (void)recordset.GetFieldValue("quick_check", value);
        // A value that is not text is kept as an empty entry instead of being skipped: the number
        // of rows is part of the verdict below.
        const std::string* text = std::get_if<std::string>(&value);
        found.push_back(text != nullptr ? *text : "");
        recordset.MoveNext();
      }
      recordset.Close();
    } catch (const CScheduleError& error) {
      // Added after the rows already read, so an "ok" followed by an error makes two entries and
      // does not pass as a sound database.
      found.push_back(error.description.value_or(error.message));
    }
    // SQLite reports a sound database with a single row "ok"; a problem gives other text. Hence
    // both the count and the word are tested.
    if (found.size() == 1 && found.front() == "ok") {
      findings.Ok(kSubject, "every page reads as it should (PRAGMA quick_check)");
      return true;
    }
  }
  std::string words;
  // Three rows are enough to show the damage. Their newlines become blanks because the output
  // promises one finding per line.
  for (std::size_t k = 0; k < std::min<std::size_t>(found.size(), 3); ++k) {
    std::string row = found[k];
    std::replace(row.begin(), row.end(), '\n', ' ');
    words += (words.empty() ? "" : "; ") + row;
  }
  findings.Error(kSubject,
                 fmt::format("damaged ({}): the converter's statements run until one reads a "
                             "damaged page and fails with \"{}\"; what the statements before it "
                             "changed stays (the area flags of G, SUMSPN, an emptied {}), the "
                             "hand-off files stay as they are",
                             words, met, kSummaryFileName));
  return false;
}

// Whether the converter may write the embedded database, asked in the order
// its first statement meets it: a write transaction begun and given up at
// once, which changes nothing, meets a write-ahead log this user may not
// write and another writer's lock; the file itself must be writable (SQLite
// opens it for reading alone otherwise); and in the rollback journal modes
// the journal is made beside it.
void CheckDatabaseWrites(CScheduleDBHandler& handler, const DatabaseChoice& choice,
                         Findings& findings) {
  constexpr std::string_view kSubject = "database";
  constexpr std::string_view kReadOnly = "attempt to write a readonly database";
  CScheduleDatabase& database = handler.Database();
  const std::string user = platform::UserName();
  // Execute answers 0 for failure. BEGIN IMMEDIATE asks for the write lock at once, where a plain
  // BEGIN would wait until the first write and show nothing. When it fails no transaction is open,
  // so there is nothing to roll back before returning.
  if (database.Execute("BEGIN IMMEDIATE") == 0) {
    findings.Error(kSubject, fmt::format("the user {} may not write it: the converter's first "
                                         "statement fails with \"{}\"",
                                         user, ReportDescription(database.ReportText())));
    return;
  }
  (void)database.Execute("ROLLBACK");
  // A transaction that began does not settle the matter, since it can also begin on a database
  // opened for reading alone. The file's own permission is therefore asked separately, after the
  // rollback has let go of the lock.
  if (const std::optional<std::string> problem = platform::WriteProblem(choice.embeddedPath)) {
    findings.Error(kSubject, fmt::format("{}: the converter's first statement fails with \"{}\"",
                                         *problem, kReadOnly));
    return;
  }
  const auto mode = QueryRows(handler, "PRAGMA journal_mode", {"journal_mode"});
  const bool writeAhead = mode && !mode->empty() && Lower(mode->front().front()) == "wal";
  const std::string folder = FolderOf(choice.embeddedPath);
  if (!writeAhead) {
    // A writable file is not enough in these modes: the journal is a new file next to it, so the
    // folder has to allow new files as well. The finding names the folder because SQLite's own
    // message would send the user to the database file.
    if (const std::optional<std::string> problem = platform::CreateFilesProblem(folder)) {
      // SQLite calls the database read-only when the folder's permissions
      // keep its journal out (SQLITE_READONLY_DIRECTORY), though the file may
      // be written; it cannot open the journal when the folder itself refuses.
      const std::string_view fails = platform::CreateFilesDeniedByPermission(folder)
                                         ? kReadOnly
                                         : std::string_view("unable to open database file");
      findings.Error(kSubject, fmt::format("its journal {}-journal cannot be made: {}: the folder "
                                           "is what may not be written, and the converter's first "
                                           "statement fails with \"{}\"",
                                           choice.embeddedPath, *problem, fails));
      return;
    }
  }
  findings.Ok(kSubject, fmt::format("the user {} may write it", user));
}

// The most records the summary can have: the seed row, every item with its
// cost sums and every job line with its cost sums.
std::optional<std::uintmax_t> SummaryRecordBound(CScheduleDBHandler& handler) {
  // Adds up all items and job lines that have cost sums, whatever areas are selected, plus 1 for
  // the seed row: 40 such items and 120 such job lines give 161. A selection can only lower the
  // number, so it serves as an upper limit for CheckSpace.
  const auto counts =
      QueryRows(handler,
                "SELECT (SELECT COUNT(*) FROM G, QSum WHERE QSum.ceseq = G.ceseq) + "
                "(SELECT COUNT(*) FROM J, QSum WHERE QSum.ceseq = J.ceseq) + 1 "
                "AS records",
                {"records"});
  if (!counts || counts->empty()) {
    return std::nullopt;
  }
  // The count arrives as text, like the other query results, and is converted here. Without a
  // count the result is empty, and CheckProject then leaves out the space check.
  return std::strtoull(counts->front().front().c_str(), nullptr, 10);
}

// What the embedded database may need to grow by in a hand-off: a journal as
// large as the database, and SUMSPN's new rows.
SpaceNeed DatabaseSpaceNeed(const DatabaseChoice& choice, std::uintmax_t records) {
  // An estimate per row, not a measured size: 161 records give 161 * 64 = 10304 bytes. The
  // journal's share is added to that, and a database file whose size cannot be read counts as 0
  // bytes.
  constexpr std::uintmax_t kBytesPerSummaryRow = 64;
  const std::uintmax_t journal = platform::RegularFileSize(choice.embeddedPath).value_or(0);
  const std::uintmax_t rows = records * kBytesPerSummaryRow;
  return {FolderOf(choice.embeddedPath), journal + rows,
          fmt::format("the database's journal up to its size, {} bytes, and SUMSPN's new rows "
                      "about {}",
                      journal, rows)};
}

// What later checks need from the database. Both values stay empty unless it opened, had its
// tables complete and read without damage; `space` is also empty for a database on a server, whose
// disk is not looked at here.
struct DatabaseFindings {
  std::optional<std::uintmax_t> summaryRecords;
  std::optional<SpaceNeed> space;  // the embedded database's
};

DatabaseFindings CheckDatabase(const std::string& directory, const DatabaseChoice& choice,
                               Findings& findings) {
  constexpr std::string_view kSubject = "database";
  DatabaseFindings found;
  if (choice.embedded) {
    findings.Ok(kSubject, "the project's own database " + choice.embeddedPath);
  } else {
    findings.Ok(kSubject,
                fmt::format("no {} in the project: SQL Server {}, database {}",
                            kEmbeddedDatabaseFile,
                            choice.serverName.empty() ? "(none named)" : choice.serverName,
                            choice.databaseName));
  }
  CScheduleDBHandler handler;
  handler.SetProjectDirectory(directory);
  const OpenOutcome outcome = OpenProjectDatabase(handler, choice, directory);
  // An empty driver text means that there is nothing to say about a driver, so no line is printed.
  if (!outcome.driver.empty()) {
    findings.Add(outcome.driverInstalled ? Verdict::Ok : Verdict::Error, "driver", outcome.driver);
  }
  for (const ConnectionAttempt& attempt : outcome.attempts) {
    // A failed attempt counts as an Error only if no attempt succeeded. When the first of two
    // fails and the second opens, both lines are Ok and the first still tells why it did not open,
    // so the exit code stays 0.
    findings.Add(attempt.opened || outcome.opened ? Verdict::Ok : Verdict::Error, "connection",
                 attempt.what + (attempt.opened        ? ": opened"
                                 : attempt.why.empty() ? ": did not open"
                                                       : ": did not open: " + attempt.why));
  }
  // The areas are checked even so, because their file can be judged without the database. The
  // codes are dropped, as there are no items to compare them with.
  if (!outcome.opened) {
    findings.Error(kSubject,
                   "does not open: the converter ends with \"Failed to open database "
                   "connection\"");
    (void)CheckAreas(directory, findings);
    return found;
  }
  const std::string engine = handler.Database().DbmsName();
  // Taken from the open connection and not from the choice, because the catalog query and the type
  // rules depend on the engine that really answers.
  const bool sqlite = handler.Database().Kind() == DatabaseKind::Sqlite;
  findings.Ok(kSubject,
              fmt::format("opened; the engine is {}", engine.empty() ? "unknown" : engine));
  EmbeddedProblem problem = EmbeddedProblem::None;
  // Starts as false so that a catalog that cannot be read also blocks the content queries further
  // down.
  bool complete = false;
  const auto catalog = QueryRows(handler, sqlite ? kSqliteCatalog : kSqlServerCatalog,
                                 {"table_name", "column_name", "data_type"}, &problem);
  if (!catalog) {
    const std::string why = EmbeddedProblemText(problem, choice.embeddedPath);
    findings.Error(kSubject, "its tables cannot be listed" + (why.empty() ? "" : ": " + why));
  } else {
    complete = true;
    for (const ProjectTable& table : kProjectTables) {
      // CheckTable stands to the left of && so that it runs for every table. The other way round,
      // the first incomplete table would keep the rest from being checked and reported.
      complete = CheckTable(table, *catalog, sqlite, findings) && complete;
    }
    CheckSummaryTable(*catalog, findings);
  }
  // Only SQLite has pages to read here; any other engine counts as whole without a test. The write
  // check that follows runs even on a damaged database, since its answer does not depend on the
  // content of the tables.
  const bool whole = !sqlite || CheckPages(handler, findings);
  if (sqlite) {
    CheckDatabaseWrites(handler, choice, findings);
  }
  const std::vector<std::string> areaCodes = CheckAreas(directory, findings);
  // These queries read the same tables and columns as the converter. With a column missing or a
  // page damaged they would fail as well, and their errors would only repeat the cause already
  // reported.
  if (complete && whole) {
    CheckItems(handler, areaCodes, findings);
    CheckWideRows(handler, findings);
    found.summaryRecords = SummaryRecordBound(handler);
    if (choice.embedded && found.summaryRecords) {
      found.space = DatabaseSpaceNeed(choice, *found.summaryRecords);
    }
  }
  // Attaching the database to the server is a change the check itself made, so it is undone. This
  // has to be the last step, as the queries above need the database attached. A failure is a
  // Warning: the converter can still work with it.
  if (outcome.attached) {
    const bool detached = DetachAgain(handler, choice);
    findings.Add(detached ? Verdict::Ok : Verdict::Warning, kSubject,
                 detached ? "detached again, as it was before the check"
                          : "could not be detached again: it stays attached to the server");
  }
  return found;
}

}  // namespace

// The questions in the order the converter meets them: the settings file,
// the lock, the installation directory, the paths, the database and its
// statements, the area selection, Reports.sum, the header file, the copy and
// the scheduler.
int CheckProject(const std::string& directory) {
  Findings findings;
  // The length is tested before the file system is touched. Both this and a path that is no
  // directory return at once, because each later check would fail for the same reason.
  if (directory.size() > platform::kMaxPathLength) {
    findings.Error("project", fmt::format("{} is longer than {} characters: the converter does "
                                          "not start a run",
                                          directory, platform::kMaxPathLength));
    return 1;
  }
  if (platform::KindOf(directory) != platform::PathKind::Directory) {
    findings.Error("project", directory + " is no directory");
    return 1;
  }
  findings.Ok("project", directory);
  // An empty base name does not end the check: it only leaves out the three checks whose file
  // names depend on it, so one run shows as many problems as it can.
  const std::optional<std::string> baseName = CheckSettings(directory, findings);
  CheckLock(directory, findings);
  // The choice is made once and handed on, so the registry check and the database check speak of
  // the same database.
  const DatabaseChoice choice = ChooseDatabase(directory);
  const std::optional<InstallDirectory> installDirectory = CheckRegistry(choice, findings);
  if (baseName) {
    CheckPaths(directory, *baseName, findings);
  }
  const DatabaseFindings database = CheckDatabase(directory, choice, findings);
  CheckSummaryFile(directory, findings);
  // Without an upper limit for the records there is no need to work out, so the space check is
  // left out instead of comparing with a made-up number.
  if (database.summaryRecords) {
    CheckSpace(directory, *database.summaryRecords, database.space, findings);
  }
  if (baseName) {
    CheckHeaderFile(directory, *baseName, findings);
    CheckSummaryCopy(directory, *baseName, findings);
  }
  if (installDirectory) {
    CheckScheduler(installDirectory->path, findings);
  }
  // The exit code speaks for errors alone, whichever check reported them: 0 when there was none, 1
  // otherwise.
  return findings.RunsThrough() ? 0 : 1;
}

}  // namespace schedconv::inspect
