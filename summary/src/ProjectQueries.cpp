#include "summary/ProjectQueries.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "db/CScheduleRecordset.h"
#include "summary/StatementForm.h"
#include "summary/SummaryStatements.h"

namespace schedconv {
namespace {

// Puts the descr of one TITLE row into the title: its text cut to what the
// buffer holds with its terminating zero; empty when the value is no text.
void StoreTitle(const CFieldValue& descr, TitleBuffer& title) {
  title.fill('\0');
  const std::string* text = std::get_if<std::string>(&descr);
  if (text == nullptr) {
    return;
  }
  const std::size_t length = std::min(text->size(), title.size() - 1);
  std::memcpy(title.data(), text->data(), length);
}

}  // namespace

const char* QueryFormFor(const CScheduleDBHandler& handler, const statements::QueryForms& forms) {
  if (!handler.Database().CarriesRealsExactly()) {
    return forms.realsAsText;  // only the SQLite ODBC driver cuts them
  }
  return StatementFormOf(handler) == StatementForm::Sqlite ? forms.sqlite : forms.sqlServer;
}

const char* ProjectCalendarQuery(const CScheduleDBHandler& handler) {
  return QueryFormFor(handler, statements::kProjectCalendarForms);
}

const char* ProjectTitleQuery(const CScheduleDBHandler& handler) {
  return StatementFormOf(handler) == StatementForm::Sqlite ? statements::kProjectTitleQuerySqlite
                                                           : statements::kProjectTitleQuery;
}

int GetProjectCalendar(CScheduleDBHandler& handler, ProjectCalendar& calendar) {
  CScheduleRecordset recordset(handler.Database());
  // Read forward: the rows come as the cursor moves on, none kept after.
  if (recordset.Open(StepName{"project calendar"}, ProjectCalendarQuery(handler),
                     CursorType::ForwardOnly) == 0) {
    return 0;
  }
  // The count is not needed; the call leaves the cursor on the first row.
  (void)recordset.GetRecordCount();
  const std::string daypwk = "daypwk";
  const std::string shifts = "shifts";
  const std::string hrspda = "hrspda";
  // Every row overwrites the values: the last row delivered gives the calendar.
  // A read that fails keeps the value held before.
  while (!recordset.IsEOF()) {
    (void)recordset.GetFieldInt(daypwk, calendar.daypwk);
    (void)recordset.GetFieldInt(shifts, calendar.shifts);
    (void)recordset.GetFieldDouble(hrspda, calendar.hrspda);
    recordset.MoveNext();
  }
  recordset.Close();
  return 1;
}

int GetProjectTitle(CScheduleDBHandler& handler, TitleBuffer& title) {
  CScheduleRecordset recordset(handler.Database());
  if (recordset.Open(StepName{"project title"}, ProjectTitleQuery(handler),
                     CursorType::ForwardOnly) == 0) {
    return 0;
  }
  (void)recordset.GetRecordCount();
  const std::string descrName = "descr";
  // One value for all rows: a read that fails leaves the previous row's.
  CFieldValue descr;
  while (!recordset.IsEOF()) {
    (void)recordset.GetFieldValue(descrName, descr);
    StoreTitle(descr, title);
    recordset.MoveNext();
  }
  recordset.Close();
  return 1;
}

}  // namespace schedconv
