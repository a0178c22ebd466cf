/*
 * Reads project rows from the database and keeps those for which WidenedFields reports at least
 * one field. FindWideRows gathers the items and then the job lines into one list; each row passes
 * through ReadSourceRow and then Widening, which tries it with its actsrt and with its actseq.
 * CalendarWidening asks the same of the project calendar alone. Both give nothing when the
 * database fails, which callers must keep apart from an empty list: that one means no field was
 * reported.
 */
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
#include "summary/SummaryStatements.h"

namespace schedconv::inspect {
namespace {

// Where npct01 to npct12 stand among the summary table's columns.
constexpr std::size_t kFirstNpctColumn = 4;

// `actseq` is kept beside the row because Widening puts it in the place of actsrt; `ceseq` only
// names the row in the result.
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
  // A job line fills only the first npct column, an item all of them.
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
  // The two rows differ only in actsrt, so a field not yet known was widened by the sequence
  // number and is renamed for it. If actsrt already widens its field, that field is not listed a
  // second time.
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

// Appends to `found` as it goes, so after a failure the list may hold part of the rows.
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
  // The second query runs only if the first succeeded, and a failure of either drops the whole
  // list, so a partial result never passes for a complete one.
  if (!AddWideRows(handler, statements::kItemSummaryValues, true, found) ||
      !AddWideRows(handler, statements::kJobLineSummaryValues, false, found)) {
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
  // The row is a default one, so that the calendar's values are the ones under test.
  return WidenedFields(SummaryRow{}, calendar);
}

}  // namespace schedconv::inspect
