#include "WideningCheck.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "db/CScheduleRecordset.h"
#include "db/ScheduleError.h"
#include "summary/ProjectQueries.h"
#include "summary/ProjectTables.h"

namespace schedconv::inspect {
namespace {

// The values the summary statements take from an item and its cost sums, and
// from a job line (npct02 to npct12 and the hours being 0 there).
constexpr char kItemRows[] =
    "SELECT G.ceseq AS ceseq, G.acttyp AS acttyp, G.actsrt AS actsrt, G.actseq AS actseq, "
    "G.actcoa AS actcoa, G.noitem AS noitem, G.npct01 AS npct01, G.npct02 AS npct02, "
    "G.npct03 AS npct03, G.npct04 AS npct04, G.npct05 AS npct05, G.npct06 AS npct06, "
    "G.npct07 AS npct07, G.npct08 AS npct08, G.npct09 AS npct09, G.npct10 AS npct10, "
    "G.npct11 AS npct11, G.npct12 AS npct12, QSum.hours AS lhours, QSum.mcost AS mcost, "
    "QSum.lcost AS lcost FROM G, QSum WHERE QSum.ceseq = G.ceseq ORDER BY G.ceseq";
constexpr char kJobLineRows[] =
    "SELECT J.ceseq AS ceseq, J.acttyp AS acttyp, J.actsrt AS actsrt, J.actseq AS actseq, "
    "J.actcoa AS actcoa, J.noitem AS noitem, J.npct01 AS npct01, QSum.mcost AS mcost "
    "FROM J, QSum WHERE QSum.ceseq = J.ceseq ORDER BY J.ceseq";

// Where npct01 to npct12 stand among the summary table's columns.
constexpr std::size_t kFirstNpctColumn = 4;

struct SourceRow {
  std::int32_t ceseq = 0;
  std::int32_t actseq = 0;
  SummaryRow row;
};

// Reads what the query has of a summary row; a column it lacks stays 0.
SourceRow ReadSourceRow(CScheduleRecordset& recordset, bool item) {
  SourceRow source;
  SummaryRow& row = source.row;
  (void)recordset.GetFieldInt("ceseq", source.ceseq);
  (void)recordset.GetFieldInt("actseq", source.actseq);
  (void)recordset.GetFieldInt("acttyp", row.acttyp);
  (void)recordset.GetFieldInt("actsrt", row.actsrt);
  (void)recordset.GetFieldInt("actcoa", row.actcoa);
  (void)recordset.GetFieldInt("noitem", row.noitem);
  for (std::size_t k = 0; k < (item ? row.npct.size() : 1); ++k) {
    (void)recordset.GetFieldInt(std::string(kSummaryTableColumns[kFirstNpctColumn + k]),
                                row.npct[k]);
  }
  (void)recordset.GetFieldDouble("mcost", row.mcost);
  if (item) {
    (void)recordset.GetFieldDouble("lhours", row.lhours);
    (void)recordset.GetFieldDouble("lcost", row.lcost);
  }
  return source;
}

// The fields the row widens with its actsrt, and those its actseq widens in
// the place of actsrt, each field once.
std::vector<WidenedField> Widening(const SourceRow& source) {
  const ProjectCalendar calendar{};  // the calendar's fields are not the row's
  std::vector<WidenedField> widened = WidenedFields(source.row, calendar);
  if (source.actseq == source.row.actsrt) {
    return widened;  // the same record either way
  }
  SummaryRow bySequence = source.row;
  bySequence.actsrt = source.actseq;
  for (WidenedField& field : WidenedFields(bySequence, calendar)) {
    const bool known = std::any_of(widened.begin(), widened.end(),
                                   [&](const WidenedField& f) { return f.name == field.name; });
    if (!known) {
      field.name = "actseq";  // as actsrt
      widened.push_back(std::move(field));
    }
  }
  return widened;
}

bool AddWideRows(CScheduleDBHandler& handler, const char* query, bool item,
                 std::vector<WideRow>& found) {
  CScheduleRecordset recordset(handler.Database());
  if (recordset.Open(query) == 0) {
    return false;
  }
  try {
    (void)recordset.GetRecordCount();
    while (!recordset.IsEOF()) {
      const SourceRow source = ReadSourceRow(recordset, item);
      std::vector<WidenedField> widened = Widening(source);
      if (!widened.empty()) {
        found.push_back(
            {fmt::format("{} ceseq {}", item ? "G item" : "J job line of", source.ceseq),
             std::move(widened)});
      }
      recordset.MoveNext();
    }
    recordset.Close();
  } catch (const CScheduleError&) {
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<WideRow>> FindWideRows(CScheduleDBHandler& handler) {
  std::vector<WideRow> found;
  if (!AddWideRows(handler, kItemRows, true, found) ||
      !AddWideRows(handler, kJobLineRows, false, found)) {
    return std::nullopt;
  }
  return found;
}

std::optional<std::vector<WidenedField>> CalendarWidening(CScheduleDBHandler& handler) {
  ProjectCalendar calendar{};
  try {
    if (GetProjectCalendar(handler, calendar) == 0) {
      return std::nullopt;
    }
  } catch (const CScheduleError&) {
    return std::nullopt;
  }
  return WidenedFields(SummaryRow{}, calendar);
}

}  // namespace schedconv::inspect
