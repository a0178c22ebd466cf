#include "summary/SummaryTable.h"

#include "platform/DiagnosticLog.h"
#include "summary/StatementForm.h"
#include "summary/SummaryStatements.h"

namespace schedconv {
namespace {

// The temporary tables that SQLite's form of the steps reads
// (kMakeStepTablesSqlite): the copy of the cost sums and the keys of J and G,
// made for the steps and dropped after them; those only the job lines' steps
// read are made only under kModeFlagWithJobLines. Tables that cannot all be
// made are dropped again: the steps then run as they are, against the
// project's tables, as SQL Server's do, and fail or succeed as they would
// there. After a step that failed the tables stay until the connection
// closes, which drops them: a statement that succeeds after the failure
// would take the failed step's report for the one shown.
class StepTables {
 public:
  StepTables(CScheduleDatabase& database, int modeFlag) : database_(database) {
    made_ = true;
    for (const statements::StepTableStatement& statement : statements::kMakeStepTablesSqlite) {
      if (statement.jobLines && modeFlag != kModeFlagWithJobLines) {
        continue;
      }
      if (database_.Execute(StepName{statement.step}, statement.sql) == 0) {
        made_ = false;
        break;
      }
    }
    if (!made_) {
      Drop();
    }
  }
  StepTables(const StepTables&) = delete;
  StepTables& operator=(const StepTables&) = delete;
  ~StepTables() = default;

  // Whether the steps take SQLite's form, which reads the tables.
  [[nodiscard]] bool Made() const { return made_; }

  // After the steps that ran against them.
  void DropAfterTheSteps() {
    if (made_) {
      Drop();
    }
  }

 private:
  void Drop() {
    for (const statements::StepTableStatement& statement : statements::kDropStepTablesSqlite) {
      (void)database_.Execute(StepName{statement.step}, statement.sql);
    }
  }

  CScheduleDatabase& database_;
  bool made_ = false;
};

enum class InsertForm { AsTheyAre, Sqlite };

// Steps 3 to 11, those of the job lines only under mode flag 1; 0 at the
// first that fails.
int RunSummaryInserts(CScheduleDBHandler& handler, int modeFlag, InsertForm form) {
  CScheduleDatabase& database = handler.Database();
  for (const statements::SummaryInsert& insert : statements::kSummaryInserts) {
    if (insert.jobLines && modeFlag != kModeFlagWithJobLines) {
      if (platform::Logging(handler.Log())) {
        handler.Log()->Event("statement {}: not run, the job lines are left out (mode 1)",
                             insert.step);
      }
      continue;
    }
    const char* sql = form == InsertForm::Sqlite ? insert.sqlite : insert.sql;
    if (database.Execute(StepName{insert.step}, sql) == 0) {
      return 0;
    }
  }
  return 1;
}

}  // namespace

int BuildSummaryTable(CScheduleDBHandler& handler, int modeFlag) {
  CScheduleDatabase& database = handler.Database();
  // A DELETE that fails is taken for a missing table.
  if (database.Execute(StepName{"summary step 1, empty SUMSPN"}, statements::kEmptySummaryTable) ==
          0 &&
      database.Execute(StepName{"summary step 1, create SUMSPN"},
                       statements::kCreateSummaryTable) == 0) {
    return 0;
  }
  if (database.Execute(StepName{"summary step 2, seed row"}, statements::kInsertSeedRow) == 0) {
    return 0;
  }
  if (StatementFormOf(handler) != StatementForm::Sqlite) {
    // SQL Server's statements run as they are.
    return RunSummaryInserts(handler, modeFlag, InsertForm::AsTheyAre);
  }
  StepTables tables(database, modeFlag);
  if (RunSummaryInserts(handler, modeFlag,
                        tables.Made() ? InsertForm::Sqlite : InsertForm::AsTheyAre) == 0) {
    return 0;
  }
  tables.DropAfterTheSteps();
  return 1;
}

int ApplyGeneralSummary(CScheduleDBHandler& handler, int generalFlag) {
  if (generalFlag != 1) {
    if (platform::Logging(handler.Log())) {
      handler.Log()->Event("statement general summary: not run, the detail level is not General");
    }
    return 1;
  }
  return handler.Database().Execute(StepName{"general summary"}, statements::kApplyGeneralSummary);
}

}  // namespace schedconv
