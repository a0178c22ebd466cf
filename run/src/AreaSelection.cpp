#include "run/AreaSelection.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/Platform.h"
#include "run/ProjectFiles.h"
#include "settings/ScheduleSettings.h"

namespace schedconv {
namespace {

// "%3s": right-aligned in three characters, longer codes passed whole.
std::string RightAligned(std::string code) {
  if (code.size() < 3) {
    code.insert(0, 3 - code.size(), ' ');
  }
  return code;
}

// Splits the file into codes, one per line; CR LF ends a line like LF alone.
class AreaLines {
 public:
  void Take(char c) {
    if (c == '\n') {
      if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
      }
      codes_.push_back(RightAligned(std::move(line_)));
      line_.clear();
      pending_ = false;
      return;
    }
    line_.push_back(c);
    pending_ = true;
  }

  // The codes, with a last line that lacks its line end.
  std::vector<std::string> Finish() {
    if (pending_) {
      codes_.push_back(RightAligned(std::move(line_)));
    }
    return std::move(codes_);
  }

 private:
  std::vector<std::string> codes_;
  std::string line_;
  bool pending_ = false;  // a line has begun and not yet been ended
};

}  // namespace

std::vector<std::string> ReadAreaSelection(const std::string& projectDirectory) {
  const std::string path = AreaFilePath(projectDirectory);
  // A FIFO, a device or another user's link is not read: it counts as a
  // missing file.
  const platform::InputStream file = platform::OpenRegularFile(path, platform::Links::OwnOnly);
  if (!file) {
    return {kNoAreaSelected};
  }
  AreaLines lines;
  // The first bytes are a line's only when they are not the mark a text
  // editor may have saved the file with.
  std::array<char, kUtf8Mark.size()> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
  const std::string_view start(head.data(), got);
  if (start != kUtf8Mark) {
    for (const char c : start) {
      lines.Take(c);
    }
  }
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    lines.Take(static_cast<char>(c));
  }
  std::vector<std::string> codes = lines.Finish();
  if (codes.empty()) {
    return {kNoAreaSelected};
  }
  return codes;
}

}  // namespace schedconv
