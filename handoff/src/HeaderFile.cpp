#include "handoff/HeaderFile.h"

#include <algorithm>
#include <string>

#include "handoff/HeaderLayout.h"
#include "handoff/Notices.h"
#include "platform/Platform.h"

namespace schedconv {
namespace {

// The title as the title line carries it: a control character (a line
// break or tab in the estimate's description) would add a line to the file
// or move the columns, so each is written as a blank.
std::string PrintableTitle(std::string_view title) {
  std::string printable(title.substr(0, title.find('\0')));
  std::replace_if(
      printable.begin(), printable.end(),
      [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
      },
      ' ');
  return printable;
}

}  // namespace

std::string HeaderFileText(std::string_view title, std::string_view calendarRecord) {
  const std::string printable = PrintableTitle(title);
  title = printable;
  std::string text;
  text.append(kIdentificationLine).append(kHeaderLineEnd);
  text.append(kTitleTag).append(kBlanksBeforeTitle, ' ');
  text.append(title.substr(0, kTitleWidth));
  if (title.size() >= kTitleWidth) {
    text.append(kBlanksAfterFullTitle, ' ');
  }
  text.append(kHeaderLineEnd);
  text.append(calendarRecord).append(kHeaderLineEnd);
  return text;
}

// The file replaces the earlier one in one step: the scheduler finds the
// earlier header or this one, whole, never a part of either. A file that
// cannot be created beside the old one, or that cannot take its place (a
// folder of that name, a file another program holds), is a file that could
// not be opened; a failed write, flush or close one that could not be
// written. Either way the earlier header stays as it was.
int WriteHeaderFile(std::string_view title, std::string_view calendarRecord,
                    const std::string& path, platform::DiagnosticLog* log) {
  platform::FileReplacement file(path);
  if (!file.Create()) {
    ShowFileNotice(CouldNotOpenNotice(path), log);
    return 0;
  }
  file.Write(HeaderFileText(title, calendarRecord));
  switch (file.Commit()) {
    case platform::FileReplacement::Result::Replaced:
      return 1;
    case platform::FileReplacement::Result::NotWritten:
      ShowFileNotice(CouldNotWriteNotice(path), log);
      return 0;
    case platform::FileReplacement::Result::NotCreated:
    case platform::FileReplacement::Result::NotReplaced:
      break;
  }
  ShowFileNotice(CouldNotOpenNotice(path), log);
  return 0;
}

}  // namespace schedconv
