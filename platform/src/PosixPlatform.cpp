// The POSIX side of the platform boundary.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "FileHeadBuffer.h"
#include "LockWait.h"
#include "PosixFileRules.h"
#include "SuiteRegistry.h"
#include "platform/Platform.h"
#include "platform/RegistryFile.h"

extern char** environ;

namespace schedconv::platform {
namespace {

// The registry file, read afresh for every lookup. One that cannot be read
// holds no values; one larger than the limit is not read, and says so unless
// the lookup keeps quiet.
RegistryFile LoadRegistry(RegistryFileNotice notice = RegistryFileNotice::Shown) {
  const std::string path = RegistryFilePath();
  const FileHead head = ReadFileHead(path, kRegistryFileLimit + 1, Links::Any);
  if (head.cause != kFileCauseNone) {
    return RegistryFile{};
  }
  if (head.content.size() > kRegistryFileLimit) {
    if (notice == RegistryFileNotice::Shown) {
      ShowNotice("The registry file " + path + " is larger than 16 MiB and was not read.",
                 kProgramCaption, NoticeStyle::Error, NoticeOwner::None);
    }
    return RegistryFile{};
  }
  return RegistryFile::Parse(head.content);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
    case ELOOP:  // a link that is not followed
      return kFileCauseAccessDenied;
    default:
      return kFileCauseGeneric;
  }
}

bool IsRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Opens a regular file for reading. What is not a regular file is refused
// before it is opened (opening a FIFO waits for a writer, opening a device
// may do something of its own) and checked again once open, in case the
// path changed in between. The descriptor is returned blocking again.
// -1 with the cause when the file cannot be opened or is not a regular file.
int OpenRegularForReading(const std::string& path, Links links, int& cause) {
  std::string target = path;
  int noFollow = 0;
  if (links == Links::OwnOnly) {
    const FollowedPath followed = FollowOwnLinks(path);
    if (followed.kind == FollowedPath::Kind::ForeignLink) {
      cause = kFileCauseAccessDenied;  // as the system refuses it in a sticky folder
      return -1;
    }
    target = followed.path;
    noFollow = O_NOFOLLOW;  // what the links led to, and nothing a link put there since
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    cause = CauseOf(errno, target);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    cause = kFileCauseAccessDenied;  // as Windows answers for a directory
    return -1;
  }
  FileDescriptor file(
      ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
  if (file.get() < 0) {
    cause = CauseOf(errno, target);
    return -1;
  }
  if (!IsRegularFile(file.get())) {
    cause = kFileCauseAccessDenied;
    return -1;
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    cause = kFileCauseGeneric;
    return -1;
  }
  cause = kFileCauseNone;
  return file.release();
}

// Makes a rename in `directory` durable. The rename has already taken
// effect for every reader; should the sync fail, a crash of the system could
// at worst bring back the old file, which is whole, so nothing is reported.
void SyncDirectory(const std::string& directory) {
  const FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) {
    (void)::fsync(dir.get());
  }
}

// What stands at `path` that is no lock file, or the system's reason.
std::string LockFileProblem(const std::string& path, int error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      return "it is a directory";
    }
    if (S_ISLNK(info.st_mode)) {
      return "it is a symbolic link";
    }
    if (!S_ISREG(info.st_mode)) {
      return "it is not a regular file";
    }
  }
  return std::strerror(error);
}

}  // namespace

void PauseFor(std::chrono::milliseconds pause) {
  timespec left{static_cast<time_t>(pause.count() / 1000),
                static_cast<long>(pause.count() % 1000 * 1000000)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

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

void PrepareProcess() {
  // A write past RLIMIT_FSIZE then fails with EFBIG, which the writer reports.
  (void)std::signal(SIGXFSZ, SIG_IGN);
}

// The program's texts are UTF-8: the driver manager converts them by the
// character type between a driver's wide calls and the narrow ones the program
// makes. The name setlocale returns is copied, as the next call may overwrite
// it.
Utf8CharacterType::Utf8CharacterType() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string previous = current != nullptr ? current : "";
  if (!previous.empty() && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    previous_ = std::move(previous);
  }
}

Utf8CharacterType::Utf8CharacterType(Utf8CharacterType&& other) noexcept
    : previous_(std::exchange(other.previous_, std::string{})) {}

Utf8CharacterType::~Utf8CharacterType() {
  if (!previous_.empty()) {
    (void)std::setlocale(LC_CTYPE, previous_.c_str());
  }
}

bool WriteStandardStream(StandardStream stream, std::string_view text) {
  std::FILE* file = stream == StandardStream::Output ? stdout : stderr;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fflush(file) == 0 && written;
}

// Nothing waits here whether the run is attended or not: the notice is a line
// of standard error.
void ShowNotice(std::string_view text, std::string_view caption, NoticeStyle /*style*/,
                NoticeOwner /*owner*/) {
  (void)WriteStandardStream(StandardStream::Error, NoticeLine(text, caption));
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

FileHead ReadFileHead(const std::string& path, std::size_t capacity, Links links) {
  FileHead head;
  const FileDescriptor file(OpenRegularForReading(path, links, head.cause));
  if (file.get() < 0) {
    return head;
  }
  std::size_t filled = 0;
  head.content.resize(FirstReadSize(capacity));
  while (filled < capacity) {
    GrowForNextRead(head.content, filled, capacity);
    const ssize_t got =
        ::read(file.get(), head.content.data() + filled, head.content.size() - filled);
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

namespace {

// A stream of the open file `fd` (-1 for none), which then owns it; empty,
// the file closed, when there is none.
std::unique_ptr<std::FILE, StreamCloser> StreamOf(int fd, const char* mode) {
  FileDescriptor file(fd);
  if (file.get() < 0) {
    return nullptr;
  }
  std::unique_ptr<std::FILE, StreamCloser> stream(::fdopen(file.get(), mode));
  if (stream) {
    (void)file.release();
  }
  return stream;
}

// Removes the name `path` (another user's link, a hard link) and creates a
// new empty file of this user's under it. -1 when the name may not be
// removed or the file not made.
int NewFileInPlaceOf(const std::string& path, const struct stat& info) {
  if (RemovalProblem(path, info) || ::unlink(path.c_str()) != 0) {
    return -1;
  }
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                0666);
}

int OpenInPlace(const std::string& path) {
  // Without blocking: a FIFO with no reader fails at once, and one with a
  // reader is refused below; nothing is emptied before it is known to be a
  // regular file.
  FileDescriptor file(::open(
      path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return -1;
  }
  if (info.st_nlink > 1) {
    file.reset(-1);
    return NewFileInPlaceOf(path, info);
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (::ftruncate(file.get(), 0) != 0 || flags < 0 ||
      ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return -1;
  }
  return file.release();
}

}  // namespace

InputStream OpenRegularFile(const std::string& path, Links links) {
  int cause = kFileCauseNone;
  return StreamOf(OpenRegularForReading(path, links, cause), "rb");
}

OutputStream OpenFileInPlace(const std::string& path) {
  const FollowedPath entry = FollowOwnLinks(path);
  FileDescriptor file(-1);
  switch (entry.kind) {
    case FollowedPath::Kind::Missing:
    case FollowedPath::Kind::Regular:
      file.reset(OpenInPlace(entry.path));
      break;
    case FollowedPath::Kind::ForeignLink:
      file.reset(NewFileInPlaceOf(entry.path, entry.info));
      break;
    case FollowedPath::Kind::Directory:
    case FollowedPath::Kind::OtherType:
    case FollowedPath::Kind::Unreachable:
      return nullptr;
  }
  return StreamOf(file.release(), "wb");
}

ProjectFile LocateProjectFile(const std::string& path) {
  const FollowedPath entry = FollowOwnLinks(path);
  switch (entry.kind) {
    case FollowedPath::Kind::Missing:
      return {ProjectFile::Kind::Missing, entry.path};
    case FollowedPath::Kind::Regular:
      return {ProjectFile::Kind::Regular, entry.path};
    case FollowedPath::Kind::ForeignLink:
      return {ProjectFile::Kind::ForeignLink, entry.path};
    case FollowedPath::Kind::Directory:
    case FollowedPath::Kind::OtherType:
    case FollowedPath::Kind::Unreachable:
      break;
  }
  return {ProjectFile::Kind::Other, entry.path};
}

struct FileReplacement::FinalAccess {
  NewFileAccess access;
};

FileReplacement::FileReplacement(std::string path)
    : path_(std::move(path)), newPath_(ReplacementPath(path_)), handle_(-1) {}

FileReplacement::~FileReplacement() {
  CloseNewFile();
  RemoveNewFile();
}

void FileReplacement::RemoveNewFile() {
  if (created_ && !replaced_) {
    (void)::unlink(newPath_.c_str());
    created_ = false;
  }
}

bool FileReplacement::Create() {
  // A link of this user's own leads to the file replaced; another user's
  // link is replaced itself, and what it leads to is never looked at.
  const FollowedPath old = FollowOwnLinks(path_);
  path_ = old.path;
  newPath_ = ReplacementPath(path_);
  if (ReplaceProblemOf(old, newPath_)) {
    return false;
  }
  // The old file's access is taken from the very file found, pinned
  // without being opened for reading or writing.
  std::optional<NewFileAccess> access;
  if (old.kind == FollowedPath::Kind::Regular) {
    const FileDescriptor pinned(::open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (pinned.get() < 0 || ::fstat(pinned.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return false;
    }
    access.emplace(NewFileAccess::OfOldFile(pinned.get(), path_, info));
  } else {
    access.emplace(NewFileAccess::ForNewFile(ParentOf(path_)));
  }
  if (::unlink(newPath_.c_str()) != 0 && errno != ENOENT) {
    return false;
  }
  // Private to this user while it is written: nobody else reads the new
  // content before it has its final access.
  const int fd = ::open(newPath_.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  handle_ = fd;
  created_ = true;
  access_ = std::make_unique<FinalAccess>(FinalAccess{std::move(*access)});
  return true;
}

void FileReplacement::Write(std::string_view data) {
  while (!failed_ && handle_ >= 0 && !data.empty()) {
    const ssize_t written = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      failed_ = true;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
}

FileReplacement::Result FileReplacement::Commit() {
  if (!created_ || handle_ < 0) {
    return Result::NotCreated;
  }
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  // The final access first, so that it is made durable with the content.
  const bool synced = !failed_ && access_->access.ApplyTo(fd) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    failed_ = true;
    RemoveNewFile();
    return Result::NotWritten;
  }
  if (::rename(newPath_.c_str(), path_.c_str()) != 0) {
    RemoveNewFile();
    return Result::NotReplaced;
  }
  replaced_ = true;
  SyncDirectory(ParentOf(path_));
  return Result::Replaced;
}

void FileReplacement::CloseNewFile() {
  if (handle_ >= 0) {
    (void)::close(static_cast<int>(std::exchange(handle_, -1)));
  }
}

PathKind KindOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return PathKind::None;
  }
  if (S_ISREG(info.st_mode)) {
    return PathKind::RegularFile;
  }
  return S_ISDIR(info.st_mode) ? PathKind::Directory : PathKind::Other;
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

FreeSpace FreeSpaceOf(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) {
    return {std::nullopt, std::strerror(errno)};
  }
  return {static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize, {}};
}

bool MayStartFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::optional<std::string> WriteInPlaceProblem(const std::string& path) {
  const FollowedPath entry = FollowOwnLinks(path);
  switch (entry.kind) {
    case FollowedPath::Kind::Missing:
      return CreateFilesProblem(ParentOf(entry.path));
    case FollowedPath::Kind::Regular:
      if (entry.info.st_nlink == 1) {
        return WriteProblem(entry.path);
      }
      [[fallthrough]];  // a new file takes the name
    case FollowedPath::Kind::ForeignLink:
      if (std::optional<std::string> problem = RemovalProblem(entry.path, entry.info)) {
        return problem;
      }
      return CreateFilesProblem(ParentOf(entry.path));
    case FollowedPath::Kind::Directory:
    case FollowedPath::Kind::OtherType:
    case FollowedPath::Kind::Unreachable:
      break;
  }
  return entry.path + ": " + KindInWords(entry);
}

std::optional<std::string> ReadBackProblem(const std::string& path) {
  // Only a file written in place keeps permissions of its own; one the
  // hand-off makes is this user's.
  const FollowedPath entry = FollowOwnLinks(path);
  if (entry.kind == FollowedPath::Kind::Regular && entry.info.st_nlink == 1 &&
      ::faccessat(AT_FDCWD, entry.path.c_str(), R_OK, AT_EACCESS) != 0) {
    return entry.path + " may not be read (" + std::strerror(errno) + ")";
  }
  return std::nullopt;
}

std::optional<std::string> ReplaceProblem(const std::string& path) {
  const FollowedPath entry = FollowOwnLinks(path);
  return ReplaceProblemOf(entry, ReplacementPath(entry.path));
}

ExclusiveFileLock::ExclusiveFileLock() : handle_(-1) {}

ExclusiveFileLock::~ExclusiveFileLock() { Release(); }

namespace {

// No symbolic link is followed and no FIFO or device waited for.
constexpr int kLockFileFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kEveryone = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// Opens the lock file that is there, for reading and writing or, where it
// may not be written, for reading, which is enough for the lock. -1 with
// the problem when it cannot be opened or is no regular file.
int OpenExistingLockFile(const std::string& path, std::string& problem) {
  FileDescriptor file(::open(path.c_str(), O_RDWR | kLockFileFlags));
  if (file.get() < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    file.reset(::open(path.c_str(), O_RDONLY | kLockFileFlags));
  }
  if (file.get() < 0) {
    problem = LockFileProblem(path, errno);
    return -1;
  }
  if (!IsRegularFile(file.get())) {
    problem = "it is not a regular file";
    return -1;
  }
  return file.release();
}

// Opens an older lock file to everyone, as a converter now makes it: the
// umask took bits away, now or when an earlier converter made it, and every
// user who may write the folder must be able to open the file, or a
// converter that cannot would go on without the lock. Only its owner does
// it, and only to a regular file of one name: another user's hard link of a
// file elsewhere keeps the mode its owner gave it.
void OpenToEveryone(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
      info.st_uid == ::geteuid() && (info.st_mode & kEveryone) != kEveryone) {
    (void)::fchmod(fd, kEveryone);
  }
}

// One try of the lock; `error` is the reason when it fails otherwise than busy.
LockAttempt TryLock(int fd, int operation, int& error) {
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno != EINTR) {
      error = errno;
      return error == EWOULDBLOCK ? LockAttempt::Busy : LockAttempt::Failed;
    }
  }
  return LockAttempt::Taken;
}

}  // namespace

ExclusiveFileLock::Result ExclusiveFileLock::Acquire(const std::string& path,
                                                     std::chrono::milliseconds wait) {
  Release();
  problem_.clear();
  FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kLockFileFlags, kEveryone));
  if (file.get() < 0 && errno != EEXIST) {
    return Result::Unavailable;  // none can be made here: nothing can be replaced either
  }
  if (file.get() < 0) {
    file.reset(OpenExistingLockFile(path, problem_));
    if (file.get() < 0) {
      return Result::Unusable;
    }
  }
  OpenToEveryone(file.get());
  int error = 0;
  const LockAttempt result = WaitForLock([&] { return TryLock(file.get(), LOCK_EX, error); }, wait);
  switch (result) {
    case LockAttempt::Taken:
      handle_ = file.release();
      return Result::Acquired;
    case LockAttempt::Busy:
      return Result::TimedOut;
    case LockAttempt::Failed:
      break;
  }
  problem_ = std::string("it cannot be locked: ") + std::strerror(error);
  return Result::Unusable;
}

ExclusiveFileLock::Result ExclusiveFileLock::Examine(const std::string& path) {
  Release();
  problem_.clear();
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
    return CreateFilesProblem(ParentOf(path)) ? Result::Unavailable : Result::Acquired;
  }
  const FileDescriptor file(OpenExistingLockFile(path, problem_));
  if (file.get() < 0) {
    return Result::Unusable;
  }
  // A shared lock, let go at once, tells whether another holds the lock
  // without keeping a converter waiting for more than that moment.
  int error = 0;
  switch (TryLock(file.get(), LOCK_SH, error)) {
    case LockAttempt::Taken:
      return Result::Acquired;  // closing the file lets go of it
    case LockAttempt::Busy:
      return Result::TimedOut;
    case LockAttempt::Failed:
      break;
  }
  problem_ = std::string("it cannot be locked: ") + std::strerror(error);
  return Result::Unusable;
}

void ExclusiveFileLock::Release() {
  if (handle_ >= 0) {
    (void)::close(static_cast<int>(std::exchange(handle_, -1)));  // closing unlocks
  }
}

bool ExclusiveFileLock::Held() const { return handle_ >= 0; }

namespace {

constexpr std::string_view kMachineRoot = "HKEY_LOCAL_MACHINE\\";

// The value in one view of the machine-wide keys of the registry file; its
// length is the lookup's to judge.
MachineValue MachineValueIn(const RegistryFile& registry, RegistryView view,
                            const std::string& keyName) {
  const std::string key = std::string(kMachineRoot) + KeyPathInView(ProductKeyPath(), view);
  std::optional<std::string> text = registry.StringValue(key, keyName);
  if (!text) {
    return {};
  }
  return {MachineValue::State::Found, std::move(*text)};
}

// What the registry file is, when it cannot be read as one.
std::optional<std::string> UnreadRegistryFile(const std::string& path, const FileHead& head) {
  struct stat info {};
  if (head.cause == kFileCauseNone) {
    if (head.content.size() > kRegistryFileLimit) {
      return "is larger than 16 MiB and was not read";
    }
    return std::nullopt;
  }
  if (::stat(path.c_str(), &info) != 0) {
    return "does not exist";
  }
  return S_ISREG(info.st_mode) ? "cannot be read" : "is not a regular file and was not read";
}

}  // namespace

int TvRegGetInstallDir(const char* keyName, char* buffer, std::size_t capacity,
                       RegistryView* view) {
  if (keyName == nullptr || buffer == nullptr || capacity == 0) {
    return 0;
  }
  const RegistryFile registry = LoadRegistry();
  return CopyInstallDir(
      [&](RegistryView candidate) { return MachineValueIn(registry, candidate, keyName); }, buffer,
      capacity, view);
}

std::string InstallDirProblem(const char* keyName, std::size_t capacity, std::string_view meaning) {
  const RegistryFileLocation location = LocateRegistryFile();
  const std::string file = "registry file " + location.path + " (" + location.origin + ")";
  const std::string value =
      fmt::format("value \"{}\" under [{}{}]", keyName, kMachineRoot, ProductKeyPath());
  const FileHead head = ReadFileHead(location.path, kRegistryFileLimit + 1, Links::Any);
  if (const std::optional<std::string> unread = UnreadRegistryFile(location.path, head)) {
    return fmt::format("The {} {}. It needs the {}, set to {}.", file, *unread, value, meaning);
  }
  const RegistryFile registry = RegistryFile::Parse(head.content);
  if (registry.Empty()) {
    return fmt::format(
        "The {} holds no keys: an export begins with the line \"Windows Registry Editor Version "
        "5.00\" or \"REGEDIT4\". It needs the {}, set to {}.",
        file, value, meaning);
  }
  for (const RegistryView view : {RegistryView::SixtyFourBit, RegistryView::ThirtyTwoBit}) {
    const MachineValue found = MachineValueIn(registry, view, keyName);
    if (found.state == MachineValue::State::Found && found.text.size() + 1 > capacity) {
      return fmt::format("The {} in the {} has {} characters, more than the {} it may hold. Set it "
                         "to {}.",
                         value, file, found.text.size(), capacity - 1, meaning);
    }
  }
  return fmt::format("The {} has no {}. Set it there to {}.", file, value, meaning);
}

std::optional<std::string> ReadUserRegistryString(std::string_view keyPath,
                                                  std::string_view valueName, std::size_t capacity,
                                                  RegistryFileNotice notice) {
  const std::string key = std::string("HKEY_CURRENT_USER\\").append(keyPath);
  std::optional<std::string> value = LoadRegistry(notice).StringValue(key, valueName);
  if (value && value->size() + 1 > capacity) {
    return std::nullopt;
  }
  return value;
}

RegistryPlaces RegistryPlacesForUsage() {
  return {
      "They are read from a registry file in the format Windows' registry editor\n"
      "exports: $SCHEDCONV_REGISTRY, else $XDG_CONFIG_HOME/schedconv/registry.reg,\n"
      "else ~/.config/schedconv/registry.reg. A missing file holds no values.\n",
      "  SCHEDCONV_REGISTRY=FILE    the registry file\n"
      "  XDG_CONFIG_HOME=DIR        the folder the registry file is looked for below\n"};
}

std::string RegistrySource() {
  const RegistryFileLocation location = LocateRegistryFile();
  std::string why = location.origin;
  struct stat info {};
  if (::stat(location.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    why += "; there is no such file";
  }
  return "the registry file " + location.path + " (" + why + ")";
}

LaunchOutcome LaunchProcessWait(const std::string& program, const std::string& argument) {
  LaunchOutcome outcome;
  std::string programText = program;
  std::string argumentText = argument;
  std::array<char*, 3> argv{programText.data(), argumentText.data(), nullptr};
  // The scheduler starts with SIGXFSZ at its default action, as any program
  // the host starts; this process ignores it for itself only.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int error =
      ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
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
