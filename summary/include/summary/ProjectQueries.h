// The project's working calendar and title, read from the estimate.
#pragma once

#include <array>
#include <cstdint>

#include "db/CScheduleDBHandler.h"
#include "summary/SummaryStatements.h"

namespace schedconv {

struct ProjectCalendar {
  std::int32_t daypwk = 0;
  std::int32_t shifts = 0;
  double hrspda = 0.0;
};

// The form of a query for the handler's connection: with its reals as text
// carrying every digit where the connection hands floating values over as
// text cut short, else the form of the engine the connection reached.
const char* QueryFormFor(const CScheduleDBHandler& handler, const statements::QueryForms& forms);

// The calendar query for the handler's connection.
const char* ProjectCalendarQuery(const CScheduleDBHandler& handler);

// The title query for the handler's connection: on SQLite one that reads
// descr as text, whatever the row keeps in it.
const char* ProjectTitleQuery(const CScheduleDBHandler& handler);

// The project title: at most 99 characters and a terminating zero.
using TitleBuffer = std::array<char, 100>;

// 1 when the query ran to its end, 0 when it could not be opened (the report
// was shown). Cursor failures raise CScheduleError.
//
// The calendar holds the values of the last G row delivered; without rows it
// keeps what the caller put in it.
int GetProjectCalendar(CScheduleDBHandler& handler, ProjectCalendar& calendar);
// The title is that of the last TITLE row of C, cut to 99 characters; empty
// when that row's descr is null or no text; untouched without TITLE rows.
int GetProjectTitle(CScheduleDBHandler& handler, TitleBuffer& title);

}  // namespace schedconv
