// The schedconv-inspect binary started as a process, and summary files made
// by the converter's own record writer.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "handoff/SummaryFile.h"
#include "support/TestSupport.h"

namespace schedconv::test {

inline ProcessResult RunInspect(const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& environment = {}) {
  return RunProcess(SCHEDCONV_INSPECT_BINARY, arguments, environment);
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// A CSV line split at its commas (the values tested hold none).
inline std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields{""};
  for (const char c : line) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

inline const ProjectCalendar kTestCalendar{5, 1, 8.0};

// A record as the converter writes it, with its line end.
inline std::string Record(const SummaryRow& row) {
  return FormatSummaryRecord(row, kTestCalendar) + "\r\n";
}

inline SummaryRow Row(std::int32_t acttyp, std::int32_t actsrt, std::int32_t actcoa,
                      double lhours = 0.0, double mcost = 0.0, double lcost = 0.0) {
  SummaryRow row;
  row.acttyp = acttyp;
  row.actsrt = actsrt;
  row.actcoa = actcoa;
  row.lhours = lhours;
  row.mcost = mcost;
  row.lcost = lcost;
  row.noitem = 1;
  return row;
}

}  // namespace schedconv::test
