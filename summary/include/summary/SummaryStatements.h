// Every SQL text of the summary extraction, in one place: the area flag
// updates, the statements that rebuild the summary table SUMSPN, the general
// summary update, the calendar and title queries and the summary rows query,
// and what the project check reads in the same forms. The build and query
// texts are written for SQL Server and run unchanged on SQLite; line feeds
// and double blanks inside them belong to the texts.
//
// Terms in the comments: "flag" is G.scharea; a row is "in J" when its ceseq
// is the ceseq of some J row, and "in G" likewise; every row is joined to its
// cost sums in QSum on ceseq, so a G or J row without QSum row adds nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "summary/ProjectTables.h"

namespace schedconv::statements {

// A text joined from parts when the program is compiled, for statements that
// share a clause: the clause is written once and each statement holds it
// exactly. data() is the terminated text.
template <std::size_t... Sizes>
constexpr std::array<char, (Sizes + ... + 1) - sizeof...(Sizes)> Joined(
    const char (&... parts)[Sizes]) {
  std::array<char, (Sizes + ... + 1) - sizeof...(Sizes)> text{};
  std::size_t at = 0;
  const auto append = [&](const char* part, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) {
      text[at++] = part[i];
    }
  };
  (append(parts, Sizes), ...);
  return text;
}

// --- Area flags ---------------------------------------------------------------

// The items areas can select, in SQL Server's joined form: every item with
// cost sums and an activity type of 1 to 90, once for each of its cost sums.
inline constexpr char kEligibleItems[] =
    "FROM QSum, G WHERE G.CESEQ = QSum.CESEQ AND ACTTYP BETWEEN 1 AND 90 ";
// The area code of a cost sums row: six characters from the fourth.
inline constexpr char kAreaCodeOfCostSums[] = "SUBSTRING(QSum.ORIGIN, 4, 6)";

// Sets the flag of every eligible item; %d is the flag value. The trailing
// blank belongs to the text.
inline constexpr auto kResetAreaFlags = Joined("UPDATE G SET G.SCHAREA = %d ", kEligibleItems);
// Appended to kResetAreaFlags to flag only the items whose cost sums carry a
// selected area code; followed by one kAreaCodeMarker per code, separated by
// ", ", and kSelectedAreasEnd.
inline constexpr auto kSelectedAreasClause = Joined(" AND ", kAreaCodeOfCostSums, " IN (");

inline constexpr char kAreaCodeMarker[] = "?";
inline constexpr char kSelectedAreasEnd[] = ")";

// SQLite knows neither the joined update above nor SQL Server's comparison of
// text with trailing blanks. Its forms reach the items through the ceseq
// values of QSum, which changes exactly the rows the joined update changes
// and takes about two thirds of its time, with the area code test inside
// that subquery, which compares text without regard to trailing blanks, as
// SQL Server compares it. acttyp is compared as a number, as
// SQL Server compares a text column with a number: a text ' 7' is 7 and
// eligible, a text '100' is not (SQLite itself would compare it as text).
// Items that hold the value already are passed over: writing a row again
// changes nothing but costs its rewrite. The subquery's columns are named
// with their table: unqualified, a QSum that lacks them would let them bind
// to G's and the statement flag every item instead of failing. %d is the
// flag value, both times.
inline constexpr char kEligibleActivityTypeSqlite[] = "CAST(acttyp AS NUMERIC) BETWEEN 1 AND 90 ";
// Followed by ")", or by a condition on the cost sums and ")".
inline constexpr char kItemsWithCostSumsSqlite[] = "ceseq IN (SELECT QSum.ceseq FROM QSum";
// The area code as text, which a value stored as bytes also becomes.
inline constexpr char kAreaCodeOfCostSumsSqlite[] = "CAST(SUBSTR(QSum.ORIGIN, 4, 6) AS TEXT)";

inline constexpr auto kResetAreaFlagsSqlite =
    Joined("UPDATE G SET scharea = %d WHERE ", kEligibleActivityTypeSqlite,
           "AND scharea IS NOT %d AND ", kItemsWithCostSumsSqlite, ")");
// Followed by one kAreaCodeMarkerSqlite per code, separated by ", ", and
// kSelectedAreasEndSqlite. The six characters are compared as they stand
// with each code in every form that equals it but for trailing blanks: the
// code without its trailing blanks, then with one to six blanks after it
// (what six characters can hold), one parameter each (kAreaCodeFormsSqlite
// per code). That compares as both sides stripped of trailing blanks would,
// without stripping the characters of every cost sum row.
inline constexpr auto kFlagSelectedAreasSqlite = Joined(
    "UPDATE G SET scharea = %d WHERE ", kEligibleActivityTypeSqlite, "AND scharea IS NOT %d AND ",
    kItemsWithCostSumsSqlite, " WHERE ", kAreaCodeOfCostSumsSqlite, " IN (");
inline constexpr std::size_t kAreaCodeFormsSqlite = 7;
inline constexpr char kAreaCodeMarkerSqlite[] = "?, ?, ?, ?, ?, ?, ?";
inline constexpr char kSelectedAreasEndSqlite[] = "))";

// --- Summary table SUMSPN -----------------------------------------------------

// Step 1: empty the table; when that fails (no such table), create it.
inline constexpr char kEmptySummaryTable[] = "DELETE FROM SUMSPN";
inline constexpr char kCreateSummaryTable[] =
    "CREATE TABLE SUMSPN (acttyp INTEGER, actsrt INTEGER,  actcoa INTEGER, noitem INTEGER, "
    "npct01 INTEGER, npct02 INTEGER, npct03 INTEGER, npct04 INTEGER, npct05 INTEGER, "
    "npct06 INTEGER, npct07 INTEGER, npct08 INTEGER, npct09 INTEGER, npct10 INTEGER, "
    "npct11 INTEGER, npct12 INTEGER, lhours FLOAT, mcost  FLOAT, lcost  FLOAT);";

// Step 2: the seed row, acttyp 0, actsrt 9000, actcoa 120, zeros elsewhere.
inline constexpr char kInsertSeedRow[] =
    "INSERT INTO SUMSPN(acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, npct05, "
    "npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) VALUES ( 0, "
    "9000, 120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)";

// Steps 3 to 11, one insert each ("J rows" adds the job lines, mode flag 1
// only; "npct" is npct01 to npct12; hours, mcost and lcost come from QSum):
//
// Step  Source rows                                   actsrt    npct         lhours mcost lcost
//  3    G, flag 0 or 2, not in J                      G.actsrt  G values     hours  mcost lcost
//  4    G, flag 1, not in J                           G.actseq  G values     hours  mcost lcost
//  5    J rows not in G, actseq of a G flag 0 or 2    J.actsrt  J.npct01, 0  0.0    mcost 0.0
//  6    J rows not in G, actseq of a G flag 1         J.actseq  J.npct01, 0  0.0    mcost 0.0
//  7    G, flag 0 or 2, in J                          G.actsrt  G values     hours  0.0   lcost
//  8    G, flag 1, in J                               G.actseq  G values     hours  0.0   lcost
//  9    J rows, ceseq of a G flag 0 or 2              J.actsrt  J.npct01, 0  0.0    mcost 0.0
// 10    J rows, ceseq of a G flag 1                   J.actseq  J.npct01, 0  0.0    mcost 0.0
// 11    J rows not in G, actseq of no G row           J.actsrt  J.npct01, 0  0.0    mcost 0.0
//
// An item with both a G row and J rows is split: hours and lcost go with the
// G row (7, 8), mcost with each of its J rows (9, 10).

// Each step is written as the rows it selects and the tests of what is in J
// and in G that end it. The tests are written once for each form: as they
// are, for SQL Server, and in SQLite's form (below), which reads keys of J
// and G made once for the steps.
//
// The tests as they are: a key in J, a key in G, a key of an item flagged 0
// or 2 and one of an item flagged 1, likewise for the activity sequence.
inline constexpr char kInJobLines[] = "(SELECT J.ceseq FROM J)";
inline constexpr char kInItems[] = "(SELECT G.ceseq FROM G)";
inline constexpr char kSequenceOfItems[] = "(SELECT G.actseq FROM G)";
inline constexpr char kSequenceOfItemsFlagged0Or2[] =
    "J.actseq IN (SELECT G.actseq FROM G WHERE (G.scharea =0 OR G.scharea =2))";
inline constexpr char kSequenceOfItemsFlagged1[] =
    "J.actseq IN (SELECT G.actseq FROM G WHERE (G.scharea =1))";
inline constexpr char kKeyOfItemsFlagged0Or2[] =
    "J.ceseq IN (SELECT G.ceseq FROM G WHERE G.scharea =0 OR G.scharea =2)";
inline constexpr char kKeyOfItemsFlagged1[] =
    "J.ceseq IN (SELECT G.ceseq FROM G WHERE G.scharea =1)";

// SQLite's form of the same tests. As they are, SQLite builds the list of
// each subquery again for every step, over all of G or J: most of the time
// of steps 5, 6 and 11, which add few rows. Here each list is a temporary
// table of the keys, made once after the area flags are set (nothing writes
// G or J during the steps), with an index that the IN test reads as its
// list. The keys are copied with their column's affinity, so they compare
// as the columns do, and NULLs with them, so NOT IN gives what it gives
// over the columns themselves. The copies do not keep a collation declared
// on a key column, and need not: the column left of each test is one of
// the project's own, and its collation is the one SQLite compares by. A
// test on the flagged items (an IN whose subquery has a condition, which
// SQLite would list again) is asked of the index as the existence of a
// matching key: for an IN that a row must pass, the same rows; J's column
// is on the left, as in the IN. The tests are conditions on the rows of the
// loop over G or J only, so the rows come in the order they come as the
// steps are written.
inline constexpr char kInJobLinesSqlite[] = "(SELECT ceseq FROM temp.JobLineKeys)";
inline constexpr char kInItemsSqlite[] = "(SELECT ceseq FROM temp.ItemKeys)";
inline constexpr char kSequenceOfItemsSqlite[] = "(SELECT actseq FROM temp.ItemKeys)";
inline constexpr char kSequenceOfItemsFlagged0Or2Sqlite[] =
    "EXISTS (SELECT 1 FROM temp.ItemKeys WHERE J.actseq = ItemKeys.actseq AND "
    "(ItemKeys.scharea =0 OR ItemKeys.scharea =2))";
inline constexpr char kSequenceOfItemsFlagged1Sqlite[] =
    "EXISTS (SELECT 1 FROM temp.ItemKeys WHERE J.actseq = ItemKeys.actseq AND "
    "(ItemKeys.scharea =1))";
inline constexpr char kKeyOfItemsFlagged0Or2Sqlite[] =
    "EXISTS (SELECT 1 FROM temp.ItemKeys WHERE J.ceseq = ItemKeys.ceseq AND "
    "(ItemKeys.scharea =0 OR ItemKeys.scharea =2))";
inline constexpr char kKeyOfItemsFlagged1Sqlite[] =
    "EXISTS (SELECT 1 FROM temp.ItemKeys WHERE J.ceseq = ItemKeys.ceseq AND "
    "(ItemKeys.scharea =1))";

// Step 3: items flagged 0 or 2 without job lines, sorted by their actsrt.
inline constexpr char kStep3Rows[] =
    "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, \n"
    "npct01, npct02, npct03, npct04, \n"
    "npct05, npct06, npct07, npct08, \n"
    "npct09, npct10, npct11, npct12, \n"
    "lhours, mcost, lcost) \n"
    "SELECT G.acttyp, G.actsrt, G.actcoa, G.noitem, \n"
    "G.npct01, G.npct02,G.npct03,G.npct04, \n"
    "G.npct05,G.npct06, G.npct07, G.npct08,\n"
    "G.npct09, G.npct10, G.npct11,G.npct12,\n"
    "QSum.hours, QSum.mcost, QSum.lcost \n"
    "FROM G,QSum WHERE QSum.ceseq = G.ceseq \n"
    "AND (G.scharea =0 OR G.scharea =2) \n"
    "AND (G.ceseq NOT IN ";
inline constexpr auto kInsertStep3 = Joined(kStep3Rows, kInJobLines, ")");
inline constexpr auto kInsertStep3Sqlite = Joined(kStep3Rows, kInJobLinesSqlite, ")");

// Step 4: items of the selected areas (flag 1) without job lines, sorted by
// their actseq.
inline constexpr char kStep4Rows[] =
    "INSERT INTO SUMSPN(acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, npct05, "
    "npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost)  SELECT "
    "G.acttyp, G.actseq, G.actcoa, G.noitem, G.npct01, G.npct02,G.npct03, G.npct04, "
    "G.npct05,G.npct06, G.npct07, G.npct08,G.npct09, G.npct10, G.npct11,G.npct12, QSum.hours, "
    "QSum.mcost, QSum.lcost FROM G, QSum WHERE QSum.ceseq = G.ceseq AND (G.scharea =1) AND "
    "(G.ceseq NOT IN ";
inline constexpr auto kInsertStep4 = Joined(kStep4Rows, kInJobLines, ")");
inline constexpr auto kInsertStep4Sqlite = Joined(kStep4Rows, kInJobLinesSqlite, ")");

// The job lines' rows of steps 5, 6 and 9 to 11 up to their tests: J's
// values with its actsrt, or with its actseq (flag 1), and their material
// cost only.
inline constexpr char kJobLineRowsBySort[] =
    "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, "
    "npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) "
    "SELECT J.acttyp, J.actsrt, J.actcoa, J.noitem, J.npct01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0.0, QSum.mcost ,0.0 FROM J,QSum WHERE QSum.ceseq = J.ceseq AND (";
inline constexpr char kJobLineRowsBySequence[] =
    "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, "
    "npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) "
    "SELECT J.acttyp, J.actseq, J.actcoa, J.noitem, J.npct01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0.0, QSum.mcost ,0.0 FROM J,QSum WHERE QSum.ceseq = J.ceseq AND (";

// Step 5 (mode flag 1): job lines of no item whose actseq is that of an item
// flagged 0 or 2; their material cost only.
inline constexpr auto kInsertStep5 = Joined(kJobLineRowsBySort, "J.ceseq NOT IN ", kInItems,
                                            ") AND (", kSequenceOfItemsFlagged0Or2, ")");
inline constexpr auto kInsertStep5Sqlite =
    Joined(kJobLineRowsBySort, "J.ceseq NOT IN ", kInItemsSqlite, ") AND (",
           kSequenceOfItemsFlagged0Or2Sqlite, ")");

// Step 6 (mode flag 1): job lines of no item whose actseq is that of an item
// flagged 1, sorted by their actseq; material cost only.
inline constexpr auto kInsertStep6 = Joined(kJobLineRowsBySequence, "J.ceseq NOT IN ", kInItems,
                                            ") AND (", kSequenceOfItemsFlagged1, ")");
inline constexpr auto kInsertStep6Sqlite =
    Joined(kJobLineRowsBySequence, "J.ceseq NOT IN ", kInItemsSqlite, ") AND (",
           kSequenceOfItemsFlagged1Sqlite, ")");

// Step 7: items flagged 0 or 2 that have job lines; hours and labour cost,
// the material cost going with the job lines.
inline constexpr char kStep7Rows[] =
    "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, "
    "npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) "
    "SELECT G.acttyp, G.actsrt, G.actcoa, G.noitem, G.npct01, G.npct02,G.npct03, G.npct04, "
    "G.npct05,G.npct06, G.npct07, G.npct08,G.npct09, G.npct10, G.npct11,G.npct12, QSum.hours, "
    "0.0, QSum.lcost FROM G,QSum WHERE QSum.ceseq = G.ceseq AND (G.scharea =0 OR G.scharea =2) "
    "AND (G.ceseq IN ";
inline constexpr auto kInsertStep7 = Joined(kStep7Rows, kInJobLines, ")");
inline constexpr auto kInsertStep7Sqlite = Joined(kStep7Rows, kInJobLinesSqlite, ")");

// Step 8: items flagged 1 that have job lines, sorted by their actseq; hours
// and labour cost.
inline constexpr char kStep8Rows[] =
    "INSERT INTO SUMSPN( acttyp, actsrt, actcoa, noitem, npct01, npct02, npct03, npct04, "
    "npct05, npct06, npct07, npct08, npct09, npct10, npct11, npct12, lhours, mcost, lcost) "
    "SELECT G.acttyp, G.actseq, G.actcoa, G.noitem, G.npct01, G.npct02,G.npct03, G.npct04, "
    "G.npct05,G.npct06, G.npct07, G.npct08,G.npct09, G.npct10, G.npct11,G.npct12, QSum.hours, "
    "0.0, QSum.lcost FROM G,QSum WHERE QSum.ceseq = G.ceseq AND (G.scharea =1) AND (G.ceseq IN ";
inline constexpr auto kInsertStep8 = Joined(kStep8Rows, kInJobLines, ")");
inline constexpr auto kInsertStep8Sqlite = Joined(kStep8Rows, kInJobLinesSqlite, ")");

// Step 9 (mode flag 1): job lines of items flagged 0 or 2; each carries the
// item's whole material cost.
inline constexpr auto kInsertStep9 = Joined(kJobLineRowsBySort, kKeyOfItemsFlagged0Or2, ")");
inline constexpr auto kInsertStep9Sqlite =
    Joined(kJobLineRowsBySort, kKeyOfItemsFlagged0Or2Sqlite, ")");

// Step 10 (mode flag 1): job lines of items flagged 1, sorted by their
// actseq; each carries the item's whole material cost.
inline constexpr auto kInsertStep10 = Joined(kJobLineRowsBySequence, kKeyOfItemsFlagged1, ")");
inline constexpr auto kInsertStep10Sqlite =
    Joined(kJobLineRowsBySequence, kKeyOfItemsFlagged1Sqlite, ")");

// Step 11 (mode flag 1): job lines of no item whose actseq is that of no
// item either; material cost only.
inline constexpr auto kInsertStep11 = Joined(kJobLineRowsBySort, "J.ceseq NOT IN ", kInItems,
                                             ") AND (J.actseq NOT IN ", kSequenceOfItems, ")");
inline constexpr auto kInsertStep11Sqlite =
    Joined(kJobLineRowsBySort, "J.ceseq NOT IN ", kInItemsSqlite, ") AND (J.actseq NOT IN ",
           kSequenceOfItemsSqlite, ")");

// SQLite's way to the steps: they run against a temporary copy of the cost
// sums, with the indexes they look them up by, and the temporary tables of
// keys that their SQLite form reads. Without the copy SQLite builds an
// automatic index on QSum for each step, the same one nine times over. The
// unqualified QSum of the steps names the temporary table first; the
// project's database is not changed (an index there would change its schema
// and size for the host to see). The indexes hold what the automatic index
// holds, the item key and the costs a step reads, so that items with several
// cost sums rows give their rows in the order they come today; an index on
// the key alone would order such rows otherwise. The copy holds only the
// columns the steps read; the temporary tables are dropped after the last
// step.
// The temporary database's freed pages are not overwritten (the library is
// built to overwrite every freed page): its file is the connection's own,
// removed from its folder as it is made, and gone when the connection
// closes; overwriting the copy's pages would make dropping it cost as much
// as making it.
inline constexpr char kKeepFreedTemporaryPagesSqlite[] = "PRAGMA temp.secure_delete = OFF";
inline constexpr char kDropCostSumsCopySqlite[] = "DROP TABLE IF EXISTS temp.QSum";
inline constexpr char kCopyCostSumsSqlite[] =
    "CREATE TEMP TABLE QSum AS SELECT ceseq, hours, mcost, lcost FROM main.QSum";
inline constexpr char kIndexItemCostsSqlite[] =
    "CREATE INDEX temp.QSumItemCosts ON QSum (ceseq, hours, mcost, lcost)";
inline constexpr char kIndexJobLineCostsSqlite[] =
    "CREATE INDEX temp.QSumJobLineCosts ON QSum (ceseq, mcost)";
// The keys of J, for steps 3, 4, 7 and 8; those of G with their flag, for
// steps 5, 6 and 9 to 11 (the job lines), by item key and by activity
// sequence.
inline constexpr char kDropJobLineKeysSqlite[] = "DROP TABLE IF EXISTS temp.JobLineKeys";
inline constexpr char kCopyJobLineKeysSqlite[] =
    "CREATE TEMP TABLE JobLineKeys AS SELECT ceseq FROM main.J";
inline constexpr char kIndexJobLineKeysSqlite[] =
    "CREATE INDEX temp.JobLineKeysByItem ON JobLineKeys (ceseq)";
inline constexpr char kDropItemKeysSqlite[] = "DROP TABLE IF EXISTS temp.ItemKeys";
inline constexpr char kCopyItemKeysSqlite[] =
    "CREATE TEMP TABLE ItemKeys AS SELECT ceseq, actseq, scharea FROM main.G";
inline constexpr char kIndexItemKeysSqlite[] =
    "CREATE INDEX temp.ItemKeysByItem ON ItemKeys (ceseq, scharea)";
inline constexpr char kIndexItemSequencesSqlite[] =
    "CREATE INDEX temp.ItemKeysBySequence ON ItemKeys (actseq, scharea)";

// A statement that makes part of what SQLite's form of the steps reads.
struct StepTableStatement {
  const char* step;  // its name in the diagnostic log
  const char* sql;
  bool jobLines;  // read only by the steps of the job lines: made under mode flag 1 only
};

// In the order they run; the drops of an earlier copy first.
inline constexpr std::array<StepTableStatement, 12> kMakeStepTablesSqlite{{
    {"summary steps, temporary pages not overwritten", kKeepFreedTemporaryPagesSqlite, false},
    {"summary steps, drop an earlier copy of QSum", kDropCostSumsCopySqlite, false},
    {"summary steps, drop earlier keys of J", kDropJobLineKeysSqlite, false},
    {"summary steps, drop earlier keys of G", kDropItemKeysSqlite, false},
    {"summary steps, copy of QSum", kCopyCostSumsSqlite, false},
    {"summary steps, index of the item costs", kIndexItemCostsSqlite, false},
    {"summary steps, index of the job line costs", kIndexJobLineCostsSqlite, true},
    {"summary steps, keys of J", kCopyJobLineKeysSqlite, false},
    {"summary steps, index of the keys of J", kIndexJobLineKeysSqlite, false},
    {"summary steps, keys of G", kCopyItemKeysSqlite, true},
    {"summary steps, index of the keys of G by item", kIndexItemKeysSqlite, true},
    {"summary steps, index of the keys of G by activity sequence", kIndexItemSequencesSqlite, true},
}};

// Dropped after the steps, or when they cannot all be made.
inline constexpr std::array<StepTableStatement, 3> kDropStepTablesSqlite{{
    {"summary steps, drop the copy of QSum", kDropCostSumsCopySqlite, false},
    {"summary steps, drop the keys of J", kDropJobLineKeysSqlite, false},
    {"summary steps, drop the keys of G", kDropItemKeysSqlite, false},
}};

struct SummaryInsert {
  const char* sql;     // as it is, for SQL Server
  const char* sqlite;  // SQLite's form, which reads the temporary tables above
  bool jobLines;       // adds J rows: runs only under mode flag 1
  const char* step;    // its name in the diagnostic log
};

// Steps 3 to 11 in the order they run.
inline constexpr std::array<SummaryInsert, 9> kSummaryInserts{{
    {kInsertStep3.data(), kInsertStep3Sqlite.data(), false, "summary step 3"},
    {kInsertStep4.data(), kInsertStep4Sqlite.data(), false, "summary step 4"},
    {kInsertStep5.data(), kInsertStep5Sqlite.data(), true, "summary step 5"},
    {kInsertStep6.data(), kInsertStep6Sqlite.data(), true, "summary step 6"},
    {kInsertStep7.data(), kInsertStep7Sqlite.data(), false, "summary step 7"},
    {kInsertStep8.data(), kInsertStep8Sqlite.data(), false, "summary step 8"},
    {kInsertStep9.data(), kInsertStep9Sqlite.data(), true, "summary step 9"},
    {kInsertStep10.data(), kInsertStep10Sqlite.data(), true, "summary step 10"},
    {kInsertStep11.data(), kInsertStep11Sqlite.data(), true, "summary step 11"},
}};

// General summary: every line of a cost account of 100 or more becomes one
// item whose first period holds the account group ((30 + actcoa / 100) ten
// thousands, plus 1000); integer division, as both operands are INTEGER.
inline constexpr char kApplyGeneralSummary[] =
    "UPDATE SUMSPN\n"
    " SET noitem = 1,\n"
    " npct01 = ((30+(actcoa/100))*10000)+1000,\n"
    " npct02 = 0, npct03 = 0,\n"
    " npct04 = 0, npct05 = 0, npct06 = 0,\n"
    " npct07 = 0, npct08 = 0, npct09 = 0,\n"
    " npct10 = 0, npct11 = 0, npct12 = 0\n"
    " WHERE (actcoa >= 100)";

// --- Project calendar and title ---------------------------------------------

// Every G row; the last one delivered gives the calendar.
inline constexpr char kProjectCalendarQuery[] = "SELECT daypwk,shifts,hrspda\n FROM G;";
// SQLite's form: only the row the query above delivers last, found by
// skipping as many rows as G holds but one, in the same order of delivery.
// The calendar is the same, without every other row of G read and kept.
inline constexpr char kProjectCalendarQuerySqlite[] =
    "SELECT daypwk,shifts,hrspda\n FROM G LIMIT 1 OFFSET (SELECT COUNT(*) FROM G) - 1;";
// The same where the connection hands every value over as text and reals
// cut short (the SQLite ODBC driver): each value in the form of the summary
// rows' (kSummaryRowsQueryAsText), whose text reads back as the value the
// library reads.
inline constexpr char kProjectCalendarQueryAsText[] =
    "SELECT CAST(daypwk AS INTEGER) AS daypwk,CAST(shifts AS INTEGER) AS shifts,"
    "REPLACE(printf('%!.20e', hrspda), 'Inf', '1e999') AS hrspda\n"
    " FROM G LIMIT 1 OFFSET (SELECT COUNT(*) FROM G) - 1;";
// The descriptive lines marked TITLE; the last one delivered gives the title.
inline constexpr char kProjectTitleQuery[] = "SELECT descr FROM C WHERE origin = 'TITLE';";
// SQLite's form: descr as text whatever SQLite keeps in it, so that both
// ways to the database give the same title: a blob's bytes as they are
// (the driver would spell them as X'...'), a number as SQLite writes it (the
// library would hand it over as a number, which is no title).
inline constexpr char kProjectTitleQuerySqlite[] =
    "SELECT CAST(descr AS TEXT) AS descr FROM C WHERE origin = 'TITLE';";

// --- Summary rows -----------------------------------------------------------

// Every SUMSPN row in key order, for the summary file.
inline constexpr char kSummaryRowsQuery[] =
    "SELECT\n"
    " acttyp, actsrt, actcoa,\n"
    " noitem,\n"
    " npct01, npct02, npct03,\n"
    " npct04, npct05, npct06,\n"
    " npct07, npct08, npct09,\n"
    " npct10, npct11, npct12,\n"
    " lhours, mcost, lcost\n"
    " FROM SUMSPN ORDER BY acttyp ASC,\n"
    " actsrt ASC, actcoa ASC";
// The same where the connection hands every value over as text and reals
// cut short (the SQLite ODBC driver, 15 significant digits): each value in a
// form whose text reads back, by the field reads' text rule, as the value
// the library reads. The integers as CAST makes them (a real truncated, a
// text by the number it begins with, as the text rule reads it, however
// long, a blob's bytes as text); the reals as the text of all the digits
// they need, with an infinite one, which printf() spells Inf, as a number
// beyond every double. The rows are sorted by the columns themselves, not by
// the forms named like them.
inline constexpr char kSummaryRowsQueryAsText[] =
    "SELECT\n"
    " CAST(acttyp AS INTEGER) AS acttyp, CAST(actsrt AS INTEGER) AS actsrt,\n"
    " CAST(actcoa AS INTEGER) AS actcoa,\n"
    " CAST(noitem AS INTEGER) AS noitem,\n"
    " CAST(npct01 AS INTEGER) AS npct01, CAST(npct02 AS INTEGER) AS npct02,\n"
    " CAST(npct03 AS INTEGER) AS npct03, CAST(npct04 AS INTEGER) AS npct04,\n"
    " CAST(npct05 AS INTEGER) AS npct05, CAST(npct06 AS INTEGER) AS npct06,\n"
    " CAST(npct07 AS INTEGER) AS npct07, CAST(npct08 AS INTEGER) AS npct08,\n"
    " CAST(npct09 AS INTEGER) AS npct09, CAST(npct10 AS INTEGER) AS npct10,\n"
    " CAST(npct11 AS INTEGER) AS npct11, CAST(npct12 AS INTEGER) AS npct12,\n"
    " REPLACE(printf('%!.20e', lhours), 'Inf', '1e999') AS lhours,\n"
    " REPLACE(printf('%!.20e', mcost), 'Inf', '1e999') AS mcost,\n"
    " REPLACE(printf('%!.20e', lcost), 'Inf', '1e999') AS lcost\n"
    " FROM SUMSPN ORDER BY SUMSPN.acttyp ASC,\n"
    " SUMSPN.actsrt ASC, SUMSPN.actcoa ASC";

// Every column of the summary table, as the one column table lists it, is
// named in each statement that writes or reads all of them.
constexpr bool NamesEverySummaryColumn(std::string_view sql) {
  for (const std::string_view column : kSummaryTableColumns) {
    if (sql.find(column) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}
static_assert(NamesEverySummaryColumn(kCreateSummaryTable) &&
              NamesEverySummaryColumn(kInsertSeedRow) &&
              NamesEverySummaryColumn(kSummaryRowsQuery) &&
              NamesEverySummaryColumn(kSummaryRowsQueryAsText));

// The items of a list separated by commas outside brackets.
constexpr std::size_t ListedItems(std::string_view list) {
  std::size_t items = 1;
  int depth = 0;
  for (const char c : list) {
    depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
    items += c == ',' && depth == 0 ? 1U : 0U;
  }
  return items;
}

constexpr bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `name` stands in `text` as a word of its own.
constexpr bool NamesWord(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || !IsNameCharacter(text[at - 1])) &&
        (end == text.size() || !IsNameCharacter(text[end]))) {
      return true;
    }
  }
  return false;
}

// The part of `text` after `open` up to the bracket that closes the one
// `open` ends with; empty without `open`.
constexpr std::string_view Bracketed(std::string_view text, std::string_view open) {
  const std::size_t start = text.find(open);
  if (start == std::string_view::npos) {
    return {};
  }
  const std::size_t from = start + open.size();
  int depth = 1;
  for (std::size_t at = from; at < text.size(); ++at) {
    depth += text[at] == '(' ? 1 : (text[at] == ')' ? -1 : 0);
    if (depth == 0) {
      return text.substr(from, at - from);
    }
  }
  return {};
}

// The values an insert gives: those of VALUES (...), or the select list of
// its SELECT, up to the FROM outside brackets.
constexpr std::string_view InsertedValues(std::string_view insert) {
  const std::string_view afterColumns = insert.substr(insert.find(')') + 1);
  if (afterColumns.find("VALUES") != std::string_view::npos) {
    return Bracketed(afterColumns, "VALUES (");
  }
  const std::size_t select = afterColumns.find("SELECT");
  if (select == std::string_view::npos) {
    return {};
  }
  const std::string_view values = afterColumns.substr(select + 6);
  int depth = 0;
  for (std::size_t at = 0; at + 4 <= values.size(); ++at) {
    depth += values[at] == '(' ? 1 : (values[at] == ')' ? -1 : 0);
    if (depth == 0 && values.substr(at, 4) == "FROM") {
      return values.substr(0, at);
    }
  }
  return {};
}

// An insert names every column of the summary table in its column list, and
// gives as many values as there are columns: a column left out of either
// would shift every later value into the wrong column.
constexpr bool FillsEverySummaryColumn(std::string_view insert) {
  const std::string_view columns = Bracketed(insert, "SUMSPN(");
  for (const std::string_view column : kSummaryTableColumns) {
    if (!NamesWord(columns, column)) {
      return false;
    }
  }
  return ListedItems(columns) == kSummaryTableColumns.size() &&
         ListedItems(InsertedValues(insert)) == kSummaryTableColumns.size();
}
static_assert(FillsEverySummaryColumn(kInsertSeedRow));
static_assert(std::all_of(kSummaryInserts.begin(), kSummaryInserts.end(),
                          [](const SummaryInsert& insert) {
                            return FillsEverySummaryColumn(insert.sql) &&
                                   FillsEverySummaryColumn(insert.sqlite);
                          }));

// --- The forms of a query -------------------------------------------------

// A query that reads reals, in each form a connection may need: as written
// for SQL Server, in SQLite's form, and with its values as text for a
// connection that hands every value over as text and cuts reals short.
struct QueryForms {
  const char* sqlServer;
  const char* sqlite;
  const char* realsAsText;
};

inline constexpr QueryForms kProjectCalendarForms{
    kProjectCalendarQuery, kProjectCalendarQuerySqlite, kProjectCalendarQueryAsText};
// The rows query runs unchanged on SQLite.
inline constexpr QueryForms kSummaryRowsForms{kSummaryRowsQuery, kSummaryRowsQuery,
                                              kSummaryRowsQueryAsText};

// --- What the project check reads -------------------------------------------

// The items areas can select, counted with the area flags' own test of the
// activity type in each form, once for each of an item's cost sums rows, as
// SQL Server's joined update reads them.
inline constexpr auto kEligibleItemCount = Joined("SELECT COUNT(*) AS items ", kEligibleItems);
inline constexpr auto kEligibleItemCountSqlite =
    Joined("SELECT COUNT(*) AS items FROM G, QSum WHERE G.ceseq = QSum.ceseq AND ",
           kEligibleActivityTypeSqlite);
// They read no reals: the SQLite form serves a connection that cuts them too.
inline constexpr QueryForms kEligibleItemCountForms{
    kEligibleItemCount.data(), kEligibleItemCountSqlite.data(), kEligibleItemCountSqlite.data()};

// Every area code the cost sums carry, as the area flags compare them.
inline constexpr auto kAreaCodes =
    Joined("SELECT DISTINCT ", kAreaCodeOfCostSums, " AS area FROM QSum");
inline constexpr auto kAreaCodesSqlite =
    Joined("SELECT DISTINCT ", kAreaCodeOfCostSumsSqlite, " AS area FROM QSum");
inline constexpr QueryForms kAreaCodesForms{kAreaCodes.data(), kAreaCodesSqlite.data(),
                                            kAreaCodesSqlite.data()};

// What steps 3 to 11 take into a summary row from each item with its cost
// sums, and from each job line (npct02 to npct12, the hours and lcost being
// 0 there), whatever its flag: actseq beside actsrt, as either becomes the
// row's actsrt. Every name is the summary table's column the value fills.
inline constexpr char kItemSummaryValues[] =
    "SELECT G.ceseq AS ceseq, G.acttyp AS acttyp, G.actsrt AS actsrt, G.actseq AS actseq, "
    "G.actcoa AS actcoa, G.noitem AS noitem, G.npct01 AS npct01, G.npct02 AS npct02, "
    "G.npct03 AS npct03, G.npct04 AS npct04, G.npct05 AS npct05, G.npct06 AS npct06, "
    "G.npct07 AS npct07, G.npct08 AS npct08, G.npct09 AS npct09, G.npct10 AS npct10, "
    "G.npct11 AS npct11, G.npct12 AS npct12, QSum.hours AS lhours, QSum.mcost AS mcost, "
    "QSum.lcost AS lcost FROM G, QSum WHERE QSum.ceseq = G.ceseq ORDER BY G.ceseq";
inline constexpr char kJobLineSummaryValues[] =
    "SELECT J.ceseq AS ceseq, J.acttyp AS acttyp, J.actsrt AS actsrt, J.actseq AS actseq, "
    "J.actcoa AS actcoa, J.noitem AS noitem, J.npct01 AS npct01, QSum.mcost AS mcost "
    "FROM J, QSum WHERE QSum.ceseq = J.ceseq ORDER BY J.ceseq";
static_assert(NamesEverySummaryColumn(kItemSummaryValues));

}  // namespace schedconv::statements
