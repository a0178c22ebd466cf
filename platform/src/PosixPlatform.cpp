// The POSIX side of the platform boundary.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "SuiteRegistry.h"
#include "platform/Platform.h"
#include "platform/RegistryFile.h"

extern char** environ;

namespace schedconv::platform {
namespace {

RegistryFile LoadRegistry() {
  std::ifstream in(RegistryFilePath(), std::ios::binary);
  if (!in) {
    return RegistryFile{};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return RegistryFile::Parse(text.str());
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

int CauseOf(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
      return IsDirectory(ParentOf(path)) ? kFileCauseNotFound : kFileCauseBadPath;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kFileCauseBadPath;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kFileCauseAccessDenied;
    default:
      return kFileCauseGeneric;
  }
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string ArgumentText(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      text.push_back(' ');
    }
    text.append(argv[i]);
  }
  return text;
}

void ShowNotice(std::string_view text, std::string_view caption, NoticeStyle /*style*/,
                NoticeOwner /*owner*/) {
  std::string line;
  if (!caption.empty()) {
    line.append(caption).append(": ");
  }
  line.append(text).push_back('\n');
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  (void)std::fflush(stderr);
}

std::string ComputerName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) {
    return {};
  }
  return std::string(name.data()).substr(0, 15);
}

std::string UserName() {
  const passwd* entry = ::getpwuid(::geteuid());
  if (entry == nullptr || entry->pw_name == nullptr) {
    return {};
  }
  return std::string(entry->pw_name).substr(0, 256);
}

std::string LongPathName(const std::string& directory) {
  if (directory.size() > 511 || !IsDirectory(directory)) {
    return {};
  }
  return directory;
}

LocalDate Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return LocalDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

std::optional<std::string> SystemMessageForCode(std::uint32_t code) {
  switch (code) {
    case 0x80004003U:
      return "Invalid pointer";
    case 0x8007000EU:
      return "Not enough memory resources are available to complete this operation.";
    case 0x80004005U:
      return "Unspecified error";
    case 0x80070057U:
      return "The parameter is incorrect.";
    case 0x80020005U:
      return "Type mismatch.";
    case 0x8002000AU:
      return "Out of present range.";
    // The database layer's cursor errors, worded as ADO words them.
    case 0x800A0E78U:
      return "Operation is not allowed when the object is closed.";
    case 0x800A0BCDU:
      return "Either BOF or EOF is True, or the current record has been deleted. Requested "
             "operation requires a current record.";
    default:
      return std::nullopt;
  }
}

FileHead ReadFileHead(const std::string& path, std::size_t capacity) {
  FileHead head;
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    head.cause = CauseOf(errno, path);
    return head;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    head.cause = kFileCauseGeneric;
    return head;
  }
  if (S_ISDIR(info.st_mode)) {
    head.cause = kFileCauseAccessDenied;
    return head;
  }
  head.content.resize(capacity);
  std::size_t filled = 0;
  while (filled < capacity) {
    const ssize_t got = ::read(file.get(), head.content.data() + filled, capacity - filled);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      head.cause = CauseOf(errno, path);
      head.content.clear();
      return head;
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  head.content.resize(filled);
  return head;
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

int TvRegGetInstallDir(const char* keyName, char* buffer, std::size_t capacity) {
  if (keyName == nullptr || buffer == nullptr || capacity == 0) {
    return 0;
  }
  const std::string key = "HKEY_LOCAL_MACHINE\\" + ProductKeyPath();
  const std::optional<std::string> value = LoadRegistry().StringValue(key, keyName);
  if (!value || value->size() + 1 > capacity) {
    return 0;
  }
  std::memcpy(buffer, value->c_str(), value->size() + 1);
  return 1;
}

std::optional<std::string> ReadUserRegistryString(std::string_view keyPath,
                                                  std::string_view valueName,
                                                  std::size_t capacity) {
  const std::string key = std::string("HKEY_CURRENT_USER\\").append(keyPath);
  std::optional<std::string> value = LoadRegistry().StringValue(key, valueName);
  if (value && value->size() + 1 > capacity) {
    return std::nullopt;
  }
  return value;
}

std::string RegistrySource() {
  const std::string path = RegistryFilePath();
  std::string why = "below the home directory";
  if (std::getenv("SCHEDCONV_REGISTRY") != nullptr) {
    why = "named by SCHEDCONV_REGISTRY";
  } else if (const char* config = std::getenv("XDG_CONFIG_HOME");
             config != nullptr && *config != '\0') {
    why = "below XDG_CONFIG_HOME";
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    why += "; there is no such file";
  }
  return "the registry file " + path + " (" + why + ")";
}

LaunchOutcome LaunchProcessWait(const std::string& program, const std::string& argument) {
  LaunchOutcome outcome;
  std::string programText = program;
  std::string argumentText = argument;
  std::array<char*, 3> argv{programText.data(), argumentText.data(), nullptr};
  pid_t child = 0;
  const int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    outcome.reason = std::strerror(error);
    return outcome;
  }
  outcome.started = true;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.reason = std::strerror(errno);
      return outcome;
    }
  }
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace schedconv::platform
