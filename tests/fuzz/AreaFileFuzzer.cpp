// The area selection file sch0001.tmp: any bytes, written to a real file and
// read back, give one right-aligned code per line, or the single code -999.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "run/AreaSelection.h"

namespace {

using schedconv::fuzz::Require;

// A project directory of the fuzz run's own, removed when the run ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "schedconv-fuzz-XXXXXX").string();
    Require(::mkdtemp(pattern.data()) != nullptr, "scratch directory created");
    path_ = pattern;
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

void WriteAreaFile(const std::filesystem::path& path, std::string_view content) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  Require(file != nullptr, "area file opened");
  Require(std::fwrite(content.data(), 1, content.size(), file.get()) == content.size(),
          "area file written");
}

// The lines of the file: ended by LF, a CR before the LF dropped, a last
// line without LF kept; a UTF-8 byte order mark at the very start is not
// part of the first line.
std::vector<std::string_view> Lines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchDirectory project;
  const std::string_view content = schedconv::fuzz::AsText(data, size);
  WriteAreaFile(project.path() / "sch0001.tmp", content);

  const std::vector<std::string> codes = schedconv::ReadAreaSelection(project.path().string());
  const std::vector<std::string_view> lines = Lines(content);
  if (lines.empty()) {
    Require(codes == std::vector<std::string>{schedconv::kNoAreaSelected},
            "an empty file selects -999");
    return 0;
  }
  Require(codes.size() == lines.size(), "one code per line");
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string& code = codes[i];
    const std::string_view line = lines[i];
    Require(code.size() == std::max<std::size_t>(3, line.size()),
            "codes are right-aligned in three characters, longer ones whole");
    Require(std::string_view(code).substr(code.size() - line.size()) == line,
            "the code ends with its line");
    const std::string_view padding = std::string_view(code).substr(0, code.size() - line.size());
    Require(padding.find_first_not_of(' ') == std::string_view::npos, "only blanks pad the code");
  }
  return 0;
}
