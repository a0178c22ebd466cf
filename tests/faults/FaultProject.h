// What the fault-injection tests share: an estimate in which every step of the
// summary build has rows of its own, the files an earlier complete run left,
// and the real conditions the tests put the binary under (a writer holding
// the database, a file size limit, a scheduler that crashes).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../e2e/E2eProject.h"

struct sqlite3;

namespace schedconv::test {

// An estimate whose summary rows carry, in noitem, the number of the insert
// step that adds them (3 to 11); the seed row is the only one with actsrt
// 9000. Areas 1 and 2; the selection below flags area 2.
extern const char* const kStepEstimate;
inline constexpr const char* kStepAreaSelection = "  2\r\n";

// The step estimate, the demo settings and the recording scheduler.
void UseStepProject(const E2eProject& project);

// An estimate whose summary is far larger than the database: 80 items and
// 80 cost sums share one key, so the join gives 6400 summary rows of 188
// characters each (1.2 MB), while the database holds each row, all small
// whole numbers, in a few bytes. With the demo settings, area 1 selected and
// the recording scheduler.
void UseLargeSummaryProject(const E2eProject& project);

// The files a complete hand-off left for the scheduler.
struct HandedOffFiles {
  std::string summaryCopy;  // <base>.sum
  std::string header;       // <base>.ZUN
};

// Runs a complete hand-off (failing the test when it is not), then forgets
// that the scheduler ran, so that a later run shows whether it starts it.
HandedOffFiles RunCompleteHandOff(const E2eProject& project, int mode = 0);
HandedOffFiles ReadHandedOffFiles(const E2eProject& project);
bool operator==(const HandedOffFiles& left, const HandedOffFiles& right);
// The demo project with the per-run scheduler (below) after a complete
// mode 0 hand-off; its files.
HandedOffFiles UseHandedOffDemoProject(const E2eProject& project);
void ForgetSchedulerRun(const E2eProject& project);

// What a hand-off changes in a project: the files the scheduler gets,
// Reports.sum, the area flags of G and SUMSPN; and the check that a run
// changed none of it.
struct ProjectState {
  HandedOffFiles files;
  std::string summary;
  std::vector<std::string> flags;
  std::string summaryTable;
};
ProjectState StateOf(const E2eProject& project);
void ExpectUnchanged(const E2eProject& project, const ProjectState& before);

// How often `part` occurs in `text`.
std::size_t Occurrences(const std::string& text, const std::string& part);

// The area flags of G, as "flag|count" rows.
std::vector<std::string> AreaFlags(const E2eProject& project);

// A scheduler that records its argument only (it reads none of the files,
// which may be devices), and one that then dies of SIGSEGV.
void InstallArgumentRecordingScheduler(const E2eProject& project);
void InstallArgumentRecordingScheduler(const E2eProject& project,
                                       const std::filesystem::path& installDirectory);
void InstallCrashingScheduler(const E2eProject& project);

// The files of a project directory that a hand-off reads or writes, copied
// into another project directory (replacing what is there).
void CopyProjectFiles(const std::filesystem::path& from, const std::filesystem::path& to);

// Overwrites the root page of a table of the project database, the one page
// of a small table, with bytes that are no b-tree page.
void DamageTablePage(const E2eProject& project, const std::string& table);

// "ok" when SQLite finds the project database whole.
std::string DatabaseIntegrity(const E2eProject& project);

// The environment a converter needs beside its own under strace: a sanitizer
// build's leak check off, as LeakSanitizer cannot work under ptrace (it stays
// on for every run that is not traced).
std::map<std::string, std::string> TracedEnvironment();

// Files a replacement left behind: names starting with '~'.
std::vector<std::string> LeftoverReplacements(const E2eProject& project);

// A scheduler stand-in for runs side by side: it copies the header and the
// summary copy it was given into the folder named by SCHEDCONV_TEST_SEEN,
// then records its argument there ("argument"), and, when
// SCHEDCONV_TEST_HOLD is 1, stays open until a file "release" appears there.
void InstallPerRunScheduler(const E2eProject& project);
inline constexpr const char* kSeenVariable = "SCHEDCONV_TEST_SEEN";
inline constexpr const char* kHoldVariable = "SCHEDCONV_TEST_HOLD";

// Who holds or waits for the flock of a file, from /proc/locks.
struct LockUser {
  int pid = 0;
  bool waiting = false;
};
std::vector<LockUser> LockUsers(const std::filesystem::path& lockFile);
bool HoldsLock(const std::filesystem::path& lockFile, int pid);
// Whether the converter writing the diagnostic log `log` has found the
// project's lock held by another and waits for it. (A waiting converter
// tries the lock again and again rather than blocking, so /proc/locks does
// not show it.)
bool WaitsForLock(const std::filesystem::path& log);
inline constexpr const char* kLogVariable = "SCHEDCONV_LOG";

// The converter started by a real parent that first sets what the converter
// inherits (schedconv_test_parent: "--user NAME", "--umask OCTAL",
// "--sigalrm block|ignore"), with the project's environment and `extra`.
// `binary` is the converter to start (default: the one under test).
std::unique_ptr<StartedProcess> StartUnderParent(
    const E2eProject& project, const std::vector<std::string>& parentOptions, int mode,
    const std::map<std::string, std::string>& extra = {}, const std::string& binary = "");

// Waits until `condition` holds, for at most a generous minute; false when
// it never did.
bool WaitUntil(const std::function<bool()>& condition);

// Stops a process with SIGSTOP and waits until it is stopped; continues it.
void StopProcess(int pid);
void ContinueProcess(int pid);

// Another writer holding the project database: an exclusive transaction,
// open from construction to destruction.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(const std::filesystem::path& database);
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  ~ExclusiveLock();

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace schedconv::test
