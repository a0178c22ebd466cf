// A hand-off file read whole and cut into its lines, with what is wrong with
// the file as text: lines that do not end in CR LF, a last line without a
// line end, bytes that text does not hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace schedconv::inspect {

struct TextLine {
  std::size_t number = 0;  // from 1
  std::string_view text;   // without its line end
};

// One problem of the input, shown as "<path>:<line>: <message>".
struct InputProblem {
  std::size_t line = 0;  // 0 for the file as a whole
  std::string message;
};

struct HandoffText {
  std::string path;
  std::string bytes;
  std::vector<TextLine> lines;
  std::vector<InputProblem> problems;
  bool binary = false;  // holds a zero byte: no hand-off file
};

// The file's lines; nothing when it cannot be read (the reason in `error`).
// `what` names the kind of file in the messages ("summary file").
std::optional<HandoffText> ReadHandoffText(const std::string& path, std::string_view what,
                                           std::string& error);

// Prints the problems to standard error, each naming the file and the line.
void ReportProblems(const HandoffText& text);

// "schedconv-inspect: " and the message, to standard error.
void ReportError(std::string_view message);

}  // namespace schedconv::inspect
