// The tables and columns of the project database that the statements of the
// summary extraction read, with the kind of value each column must hold. The
// database matches column names without regard to case.
#pragma once

#include <array>
#include <string_view>

namespace schedconv {

enum class ColumnUse { Number, Text };

struct ProjectColumn {
  std::string_view name;
  ColumnUse use;
};

struct ProjectTable {
  std::string_view name;
  std::string_view purpose;
  std::array<ProjectColumn, 24> columns;  // the first `columnCount` are used
  std::size_t columnCount;
};

inline constexpr ProjectColumn NumberColumn(std::string_view name) {
  return {name, ColumnUse::Number};
}
inline constexpr ProjectColumn TextColumn(std::string_view name) { return {name, ColumnUse::Text}; }

inline constexpr std::array<ProjectTable, 4> kProjectTables{{
    {"G",
     "the estimate's items: area flags, summary rows and the project calendar",
     {NumberColumn("ceseq"),   NumberColumn("acttyp"), NumberColumn("actsrt"),
      NumberColumn("actseq"),  NumberColumn("actcoa"), NumberColumn("noitem"),
      NumberColumn("npct01"),  NumberColumn("npct02"), NumberColumn("npct03"),
      NumberColumn("npct04"),  NumberColumn("npct05"), NumberColumn("npct06"),
      NumberColumn("npct07"),  NumberColumn("npct08"), NumberColumn("npct09"),
      NumberColumn("npct10"),  NumberColumn("npct11"), NumberColumn("npct12"),
      NumberColumn("scharea"), NumberColumn("daypwk"), NumberColumn("shifts"),
      NumberColumn("hrspda")},
     22},
    {"J",
     "the job lines of the items",
     {NumberColumn("ceseq"), NumberColumn("actseq"), NumberColumn("acttyp"), NumberColumn("actsrt"),
      NumberColumn("actcoa"), NumberColumn("noitem"), NumberColumn("npct01")},
     7},
    {"QSum",
     "the cost sums of the items and their area codes",
     {NumberColumn("ceseq"), NumberColumn("hours"), NumberColumn("mcost"), NumberColumn("lcost"),
      TextColumn("ORIGIN")},
     5},
    {"C",
     "the descriptive lines, among them the project title",
     {TextColumn("descr"), TextColumn("origin")},
     2},
}};

// The summary table the build empties and refills (or creates when missing),
// in the order of its creating statement.
inline constexpr std::array<std::string_view, 19> kSummaryTableColumns{
    "acttyp", "actsrt", "actcoa", "noitem", "npct01", "npct02", "npct03",
    "npct04", "npct05", "npct06", "npct07", "npct08", "npct09", "npct10",
    "npct11", "npct12", "lhours", "mcost",  "lcost"};
inline constexpr std::string_view kSummaryTableName = "SUMSPN";

}  // namespace schedconv
