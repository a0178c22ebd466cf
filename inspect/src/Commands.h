// The commands of schedconv-inspect. Each returns the exit status: 0 when it
// read its input through, 1 when the input was bad (the reasons are on
// standard error) or, for check, when the converter would not run through.
#pragma once

#include <string>

namespace schedconv::inspect {

enum class SummaryStyle { Table, Csv };

int ShowSummary(const std::string& path, SummaryStyle style);
int ShowTotals(const std::string& path);
int ShowDifferences(const std::string& oldPath, const std::string& newPath);
int ShowHeader(const std::string& path);
int CheckProject(const std::string& directory);

}  // namespace schedconv::inspect
