// The POSIX side of the diagnostic log's file and clock.
#include <fcntl.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "AppendOnlyFile.h"
#include "platform/DiagnosticLog.h"

namespace schedconv::platform {

std::unique_ptr<AppendOnlyFile> AppendOnlyFile::Open(const std::string& path, std::string& reason) {
  // O_APPEND: every write lands at the end as one piece, also when several
  // converters share the log.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<AppendOnlyFile>(fd);
}

AppendOnlyFile::~AppendOnlyFile() { (void)::close(static_cast<int>(handle_)); }

bool AppendOnlyFile::Append(std::string_view text, std::string& reason) {
  // A write that took only part of the line (the disk or the file size limit
  // reached) is followed by one for the rest, which then fails with the
  // system's reason; the line stays cut where the file ends.
  while (!text.empty()) {
    const ssize_t written = ::write(static_cast<int>(handle_), text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      reason = written < 0 ? std::strerror(errno) : "nothing of the line was written";
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string LocalTimestamp() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                     now.tv_usec / 1000);
}

std::string PlatformDescription() {
  utsname system{};
  if (::uname(&system) != 0) {
    return "POSIX";
  }
  return std::string(system.sysname) + " " + system.release + " " + system.machine;
}

long ProcessId() { return static_cast<long>(::getpid()); }

}  // namespace schedconv::platform
