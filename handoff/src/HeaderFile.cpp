#include "handoff/HeaderFile.h"

#include <cstdio>
#include <memory>

#include "handoff/HeaderLayout.h"
#include "handoff/Notices.h"

namespace schedconv {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { (void)std::fclose(file); }
};

}  // namespace

std::string HeaderFileText(std::string_view title, std::string_view calendarRecord) {
  title = title.substr(0, title.find('\0'));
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

int WriteHeaderFile(std::string_view title, std::string_view calendarRecord,
                    const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    ShowFileNotice("Could not open " + path + " for writting");
    return 0;
  }
  const std::string text = HeaderFileText(title, calendarRecord);
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    ShowFileNotice("Could not write " + path);
    return 0;
  }
  return 1;
}

}  // namespace schedconv
