// The platform's side of the diagnostic log: a file opened for appending, to
// which every line goes with one write, and the local time of day.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace schedconv::platform {

class AppendOnlyFile {
 public:
  // The file at `path`, created when missing, every write going to its end;
  // null with the system's reason in `reason` when it cannot be opened.
  static std::unique_ptr<AppendOnlyFile> Open(const std::string& path, std::string& reason);

  explicit AppendOnlyFile(std::intptr_t handle) : handle_(handle) {}
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;
  ~AppendOnlyFile();

  // Appends `text` with one write; false with the system's reason otherwise.
  bool Append(std::string_view text, std::string& reason);

 private:
  std::intptr_t handle_;  // the file descriptor, or the Windows file handle
};

// The local date and time to the millisecond: "2026-12-22 08:31:02.123".
std::string LocalTimestamp();

}  // namespace schedconv::platform
