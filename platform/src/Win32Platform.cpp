// The Win32 side of the platform boundary.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "FileHeadBuffer.h"
#include "LockWait.h"
#include "SuiteRegistry.h"
#include "Win32Reason.h"
#include "platform/Platform.h"

namespace schedconv::platform {
namespace {

// A kernel object handle, closed when it goes out of scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (Valid()) {
      ::CloseHandle(handle_);
    }
  }
  [[nodiscard]] bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE Get() const { return handle_; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void Reset(HANDLE handle) {
    if (Valid()) {
      ::CloseHandle(handle_);
    }
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// An open registry key, closed when it goes out of scope.
class RegistryKey {
 public:
  // `view` is 0 for the program's own view, or KEY_WOW64_32KEY.
  RegistryKey(HKEY root, const std::string& path, REGSAM view) {
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() {
    if (key_ != nullptr) {
      ::RegCloseKey(key_);
    }
  }
  [[nodiscard]] bool Open() const { return key_ != nullptr; }
  [[nodiscard]] HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// An area that FormatMessageA allocated, released with LocalFree.
struct LocalMemoryRelease {
  void operator()(char* memory) const { ::LocalFree(memory); }
};

enum class ValueTypes { Any, StringOnly };

// The text of a fixed area up to its first zero byte, never past its end.
std::string TextUpToZero(const char* area, std::size_t size) {
  return std::string(area, ::strnlen(area, size));
}

// A registry value read into a zero-filled area of `capacity` bytes: the text
// up to its first zero byte. Missing when the key or the value is not there;
// unusable when the value does not fit the area with a terminating zero, or
// when a string was asked for and the value holds something else.
MachineValue QueryRegistryText(HKEY root, const std::string& keyPath, const std::string& valueName,
                               std::size_t capacity, ValueTypes accepted, REGSAM view = 0) {
  MachineValue value;
  if (capacity == 0 || capacity > MAXDWORD) {
    value.state = MachineValue::State::Unusable;
    return value;
  }
  const RegistryKey key(root, keyPath, view);
  if (!key.Open()) {
    return value;
  }
  std::vector<char> area(capacity, '\0');
  DWORD type = REG_NONE;
  auto size = static_cast<DWORD>(capacity);
  const LONG status = ::RegQueryValueExA(key.Get(), valueName.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(area.data()), &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    return value;
  }
  value.state = MachineValue::State::Unusable;
  if (status != ERROR_SUCCESS) {
    return value;  // larger than the area (ERROR_MORE_DATA), or unreadable
  }
  if (accepted == ValueTypes::StringOnly && type != REG_SZ) {
    return value;
  }
  if (size == capacity && area.back() != '\0') {
    return value;  // fills the area with no room for its zero
  }
  value.state = MachineValue::State::Found;
  value.text = TextUpToZero(area.data(), size);
  return value;
}

// Failure causes of a file open, numbered as the settings file message shows
// them.
int CauseOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileCauseNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      return kFileCauseBadPath;
    case ERROR_ACCESS_DENIED:
      return kFileCauseAccessDenied;
    default:
      return kFileCauseGeneric;
  }
}

// The start of the argument text: past the program's name, quoted or not, and
// the blanks after it, the way the C runtime hands WinMain its command line.
std::string_view AfterProgramName(std::string_view commandLine) {
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t pos = 0;
  if (!commandLine.empty() && commandLine.front() == '"') {
    const std::size_t close = commandLine.find('"', 1);
    pos = close == std::string_view::npos ? commandLine.size() : close + 1;
  } else {
    while (pos < commandLine.size() && !isBlank(commandLine[pos])) {
      ++pos;
    }
  }
  while (pos < commandLine.size() && isBlank(commandLine[pos])) {
    ++pos;
  }
  return commandLine.substr(pos);
}

// One argument in double quotes, so that the started program's C runtime
// reads it back unchanged as a single argument: backslashes stay as they are
// unless they precede a double quote (inside the text or the closing one),
// where they are doubled, and each double quote is preceded by a backslash.
std::string QuotedArgument(std::string_view argument) {
  std::string quoted(1, '"');
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

// The lock is a byte far past anything the lock file will ever hold, so that
// it stands in the way of no read of the file.
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t AsStored(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
const std::intptr_t kNoHandle = AsStored(INVALID_HANDLE_VALUE);

// Opens a regular file for reading with the given sharing. Anything the
// system does not keep as a file on a disk (a pipe, a console, a device) is
// closed again and refused.
HANDLE OpenRegularForReading(const std::string& path, DWORD share, int& cause) {
  OwnedHandle file(::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    cause = CauseOf(::GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) {
    cause = kFileCauseAccessDenied;
    return INVALID_HANDLE_VALUE;
  }
  cause = kFileCauseNone;
  return file.Release();
}

}  // namespace

void PauseFor(std::chrono::milliseconds pause) { ::Sleep(static_cast<DWORD>(pause.count())); }

void PrepareProcess() {
  // A write past a quota or the disk's end fails as the writer's own error
  // on Windows; there is nothing to prepare.
}

// The ODBC calls are the wide ones, converted from the ANSI code page by the
// database layer itself: the character type stays as it is.
Utf8CharacterType::Utf8CharacterType() = default;
Utf8CharacterType::Utf8CharacterType(Utf8CharacterType&& other) noexcept = default;
Utf8CharacterType::~Utf8CharacterType() = default;

std::string ArgumentText(int /*argc*/, const char* const* /*argv*/) {
  const char* commandLine = ::GetCommandLineA();
  return std::string(AfterProgramName(commandLine != nullptr ? commandLine : ""));
}

namespace {

// The text with CR LF line ends, as text files are written here.
std::string WithCrLf(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      lines.push_back('\r');
    }
    lines.push_back(text[i]);
  }
  return lines;
}

bool WriteAll(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
         written == text.size();
}

}  // namespace

bool WriteStandardStream(StandardStream stream, std::string_view text) {
  const std::string lines = WithCrLf(text);
  const HANDLE own =
      ::GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (own != nullptr && own != INVALID_HANDLE_VALUE) {
    return WriteAll(own, lines);
  }
  // A program without a console of its own, started from a console without a
  // redirection, has no standard streams: the console of the program that
  // started it takes the text (ERROR_ACCESS_DENIED: attached already).
  if (::AttachConsole(ATTACH_PARENT_PROCESS) == 0 && ::GetLastError() != ERROR_ACCESS_DENIED) {
    return false;
  }
  const OwnedHandle console(::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
  return console.Valid() && WriteAll(console.Get(), lines);
}

void ShowNotice(std::string_view text, std::string_view caption, NoticeStyle style,
                NoticeOwner owner) {
  if (UnattendedRun()) {
    (void)WriteStandardStream(StandardStream::Error, NoticeLine(text, caption));
    return;
  }
  const std::string message(text);
  const std::string title(caption);
  const HWND window = owner == NoticeOwner::KeyboardFocus ? ::GetFocus() : nullptr;
  const UINT type = style == NoticeStyle::Error ? (MB_ICONERROR | MB_OK) : MB_OK;
  ::MessageBoxA(window, message.c_str(), title.c_str(), type);
}

std::string ComputerName() {
  std::array<char, 16> area{};
  auto size = static_cast<DWORD>(area.size());
  ::GetComputerNameA(area.data(), &size);  // whatever the system left is taken
  return TextUpToZero(area.data(), area.size());
}

std::string UserName() {
  std::array<char, 257> area{};
  auto size = static_cast<DWORD>(area.size());
  ::GetUserNameA(area.data(), &size);  // whatever the system left is taken
  return TextUpToZero(area.data(), area.size());
}

std::string LongPathName(const std::string& directory) {
  std::array<char, 512> area{};
  const DWORD length =
      ::GetLongPathNameA(directory.c_str(), area.data(), static_cast<DWORD>(area.size()));
  if (length == 0 || length >= area.size()) {
    return {};  // unresolvable, or longer than the area
  }
  return TextUpToZero(area.data(), area.size());
}

LocalDate Today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalDate{now.wDay, now.wMonth, now.wYear};
}

std::optional<std::string> SystemMessageForCode(std::uint32_t code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
      nullptr);
  const std::unique_ptr<char, LocalMemoryRelease> owned(text);
  if (length == 0 || owned == nullptr) {
    return std::nullopt;
  }
  return std::string(owned.get(), length);
}

FileHead ReadFileHead(const std::string& path, std::size_t capacity, Links /*links*/) {
  FileHead head;
  const OwnedHandle file(OpenRegularForReading(path, FILE_SHARE_READ, head.cause));
  if (!file.Valid()) {
    return head;
  }
  std::size_t filled = 0;
  head.content.resize(FirstReadSize(capacity));
  while (filled < capacity) {
    GrowForNextRead(head.content, filled, capacity);
    const auto wanted =
        static_cast<DWORD>(std::min<std::size_t>(head.content.size() - filled, MAXDWORD));
    DWORD got = 0;
    if (::ReadFile(file.Get(), head.content.data() + filled, wanted, &got, nullptr) == 0) {
      head.cause = CauseOf(::GetLastError());
      head.content.clear();
      return head;
    }
    if (got == 0) {
      break;
    }
    filled += got;
  }
  head.content.resize(filled);
  return head;
}

InputStream OpenRegularFile(const std::string& path, Links /*links*/) {
  int cause = kFileCauseNone;
  OwnedHandle file(OpenRegularForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE, cause));
  if (!file.Valid()) {
    return nullptr;
  }
  const int descriptor =
      ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file.Get()), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    return nullptr;
  }
  (void)file.Release();  // the descriptor owns it now
  InputStream stream(::_fdopen(descriptor, "rb"));
  if (!stream) {
    ::_close(descriptor);
  }
  return stream;
}

namespace {

std::string ParentOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

// The file's security descriptor as far as its access goes: the
// discretionary access list and whether it takes entries from its folder.
// Empty when it cannot be read.
std::vector<BYTE> AccessDescriptorOf(const std::string& path) {
  DWORD needed = 0;
  (void)::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<BYTE> descriptor(needed);
  if (needed == 0 || ::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                        needed, &needed) == 0) {
    return {};
  }
  return descriptor;
}

// Gives the open file the access list of `descriptor` as it stands, its
// entries and their marks of where they came from: the old file's list,
// copied as the system keeps it.
bool ApplyAccessDescriptor(HANDLE file, std::vector<BYTE>& descriptor) {
  return ::SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.data()) != 0;
}

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsReadOnly(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

struct FileReplacement::FinalAccess {
  std::vector<BYTE> descriptor;  // the old file's; empty for a first file
};

OutputStream OpenFileInPlace(const std::string& path) {
  // As the runtime opens a file for writing ("wb"), shared for reading and
  // writing; only a file on a disk is kept.
  OwnedHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK ||
      ::SetEndOfFile(file.Get()) == 0) {
    return nullptr;
  }
  const int descriptor = ::_open_osfhandle(AsStored(file.Get()), _O_BINARY);
  if (descriptor < 0) {
    return nullptr;
  }
  (void)file.Release();  // the descriptor owns it now
  OutputStream stream(::_fdopen(descriptor, "wb"));
  if (!stream) {
    ::_close(descriptor);
  }
  return stream;
}

ProjectFile LocateProjectFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return {ProjectFile::Kind::Missing, path};
  }
  return {IsFolder(attributes) ? ProjectFile::Kind::Other : ProjectFile::Kind::Regular, path};
}

FileReplacement::FileReplacement(std::string path)
    : path_(std::move(path)), newPath_(ReplacementPath(path_)), handle_(kNoHandle) {}

FileReplacement::~FileReplacement() {
  CloseNewFile();
  RemoveNewFile();
}

void FileReplacement::RemoveNewFile() {
  if (created_ && !replaced_) {
    ::DeleteFileA(newPath_.c_str());
    created_ = false;
  }
}

bool FileReplacement::Create() {
  if (ReplaceProblem(path_)) {
    return false;  // a folder of that name, or a read-only file, which opening refused
  }
  if (::DeleteFileA(newPath_.c_str()) == 0 && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  // Held without sharing until it is closed: nobody else opens it while it
  // is written.
  const HANDLE file = ::CreateFileA(newPath_.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  handle_ = AsStored(file);
  created_ = true;
  access_ = std::make_unique<FinalAccess>();
  if (::GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES) {
    access_->descriptor = AccessDescriptorOf(path_);
  }
  return true;
}

void FileReplacement::Write(std::string_view data) {
  while (!failed_ && handle_ != kNoHandle && !data.empty()) {
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
    DWORD written = 0;
    if (::WriteFile(AsHandle(handle_), data.data(), wanted, &written, nullptr) == 0 ||
        written == 0) {
      failed_ = true;
      return;
    }
    data.remove_prefix(written);
  }
}

FileReplacement::Result FileReplacement::Commit() {
  if (!created_ || handle_ == kNoHandle) {
    return Result::NotCreated;
  }
  const HANDLE file = AsHandle(std::exchange(handle_, kNoHandle));
  // The old file's access list, where there was an old file whose list could
  // be read; where it cannot be set, the new file keeps what its folder
  // gives new files, as it always had.
  if (!access_->descriptor.empty()) {
    (void)ApplyAccessDescriptor(file, access_->descriptor);
  }
  const bool flushed = !failed_ && ::FlushFileBuffers(file) != 0;
  const bool closed = ::CloseHandle(file) != 0;
  if (!flushed || !closed) {
    failed_ = true;
    RemoveNewFile();
    return Result::NotWritten;
  }
  if (::MoveFileExA(newPath_.c_str(), path_.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    RemoveNewFile();
    return Result::NotReplaced;
  }
  replaced_ = true;
  return Result::Replaced;
}

void FileReplacement::CloseNewFile() {
  if (handle_ != kNoHandle) {
    ::CloseHandle(AsHandle(std::exchange(handle_, kNoHandle)));
  }
}

namespace {

// The attributes of what the path leads to, through the ANSI call; absent
// when nothing is there.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> AttributesOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) == 0) {
    return std::nullopt;
  }
  return data;
}

}  // namespace

PathKind KindOf(const std::string& path) {
  const std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = AttributesOf(path);
  if (!data) {
    return PathKind::None;
  }
  if ((data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return PathKind::Directory;
  }
  return (data->dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0 ? PathKind::Other
                                                               : PathKind::RegularFile;
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
  const std::optional<WIN32_FILE_ATTRIBUTE_DATA> data = AttributesOf(path);
  if (!data || (data->dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32U) | data->nFileSizeLow;
}

bool MayStartFile(const std::string& path) { return KindOf(path) == PathKind::RegularFile; }

FreeSpace FreeSpaceOf(const std::string& folder) {
  ULARGE_INTEGER available{};
  if (::GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr) == 0) {
    return {std::nullopt, ReasonFor(::GetLastError())};
  }
  return {static_cast<std::uint64_t>(available.QuadPart), {}};
}

std::optional<std::string> CreateFilesProblem(const std::string& directory) {
  if (!IsFolder(::GetFileAttributesA(directory.c_str()))) {
    return "the folder " + directory + " is not there";
  }
  return std::nullopt;
}

// Only the folder's existence is looked at here.
bool CreateFilesDeniedByPermission(const std::string& /*directory*/) { return false; }

std::optional<std::string> WriteProblem(const std::string& path) {
  if (IsReadOnly(::GetFileAttributesA(path.c_str()))) {
    return path + " is read-only";
  }
  return std::nullopt;
}

std::optional<std::string> WriteInPlaceProblem(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return CreateFilesProblem(ParentOf(path));
  }
  if (IsFolder(attributes)) {
    return path + " is a folder";
  }
  if (IsReadOnly(attributes)) {
    return path + " is read-only";
  }
  return std::nullopt;
}

std::optional<std::string> ReadBackProblem(const std::string& /*path*/) {
  return std::nullopt;  // only the read-only attribute is looked at
}

// MoveFileExA does not replace a read-only file.
std::optional<std::string> ReplaceProblem(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (IsFolder(attributes)) {
    return path + " is a folder";
  }
  if (IsReadOnly(attributes)) {
    return path + " is read-only";
  }
  return CreateFilesProblem(ParentOf(path));
}

ExclusiveFileLock::ExclusiveFileLock() : handle_(kNoHandle) {}

ExclusiveFileLock::~ExclusiveFileLock() { Release(); }

ExclusiveFileLock::Result ExclusiveFileLock::Acquire(const std::string& path,
                                                     std::chrono::milliseconds wait) {
  Release();
  problem_.clear();
  // Everyone may go on reading, writing and deleting the lock file; read
  // access is enough for the lock when the file may not be written.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  OwnedHandle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    file.Reset(::CreateFileA(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (!file.Valid()) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return Result::Unavailable;  // none can be made here: nothing can be replaced either
    }
    problem_ = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "it is a folder" : ReasonFor(error);
    return Result::Unusable;
  }
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) {
    problem_ = "it is not a file on a disk";
    return Result::Unusable;
  }
  // The system drops the lock of a process that ended, though not always at
  // once, so the lock is tried again until the wait is over.
  DWORD error = ERROR_SUCCESS;
  const LockAttempt result = WaitForLock(
      [&] {
        OVERLAPPED range{};
        range.OffsetHigh = kLockOffsetHigh;
        if (::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &range) != 0) {
          return LockAttempt::Taken;
        }
        error = ::GetLastError();
        return error == ERROR_LOCK_VIOLATION ? LockAttempt::Busy : LockAttempt::Failed;
      },
      wait);
  switch (result) {
    case LockAttempt::Taken:
      handle_ = AsStored(file.Release());
      return Result::Acquired;
    case LockAttempt::Busy:
      return Result::TimedOut;
    case LockAttempt::Failed:
      break;
  }
  problem_ = "it cannot be locked: " + ReasonFor(error);
  return Result::Unusable;
}

ExclusiveFileLock::Result ExclusiveFileLock::Examine(const std::string& path) {
  Release();
  problem_.clear();
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return CreateFilesProblem(ParentOf(path)) ? Result::Unavailable : Result::Acquired;
  }
  if (IsFolder(attributes)) {
    problem_ = "it is a folder";
    return Result::Unusable;
  }
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  OwnedHandle file(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    file.Reset(::CreateFileA(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (!file.Valid()) {
    problem_ = ReasonFor(::GetLastError());
    return Result::Unusable;
  }
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) {
    problem_ = "it is not a file on a disk";
    return Result::Unusable;
  }
  // A shared lock, let go at once, tells whether another holds the lock.
  OVERLAPPED range{};
  range.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(file.Get(), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) != 0) {
    (void)::UnlockFileEx(file.Get(), 0, 1, 0, &range);
    return Result::Acquired;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) {
    return Result::TimedOut;
  }
  problem_ = "it cannot be locked: " + ReasonFor(error);
  return Result::Unusable;
}

void ExclusiveFileLock::Release() {
  if (handle_ != kNoHandle) {
    ::CloseHandle(AsHandle(std::exchange(handle_, kNoHandle)));  // closing unlocks
  }
}

bool ExclusiveFileLock::Held() const { return handle_ != kNoHandle; }

int TvRegGetInstallDir(const char* keyName, char* buffer, std::size_t capacity,
                       RegistryView* view) {
  if (keyName == nullptr || buffer == nullptr || capacity == 0) {
    return 0;
  }
  const std::string key = ProductKeyPath();
  const std::string name = keyName;
  return CopyInstallDir(
      [&](RegistryView candidate) {
        // The system maps the same path to WOW6432Node in the 32-bit view.
        const REGSAM access = candidate == RegistryView::ThirtyTwoBit ? KEY_WOW64_32KEY : 0;
        return QueryRegistryText(HKEY_LOCAL_MACHINE, key, name, capacity, ValueTypes::StringOnly,
                                 access);
      },
      buffer, capacity, view);
}

std::string InstallDirProblem(const char* /*keyName*/, std::size_t /*capacity*/,
                              std::string_view /*meaning*/) {
  return {};
}

std::optional<std::string> ReadUserRegistryString(std::string_view keyPath,
                                                  std::string_view valueName, std::size_t capacity,
                                                  RegistryFileNotice /*notice: no file here*/) {
  // HKEY_CURRENT_USER\Software is one for both views.
  MachineValue value = QueryRegistryText(HKEY_CURRENT_USER, std::string(keyPath),
                                         std::string(valueName), capacity, ValueTypes::Any);
  if (value.state != MachineValue::State::Found) {
    return std::nullopt;
  }
  return std::move(value.text);
}

RegistryPlaces RegistryPlacesForUsage() { return {"They are read from the Windows registry.\n", ""}; }

std::string RegistrySource() { return "the Windows registry"; }

LaunchOutcome LaunchProcessWait(const std::string& program, const std::string& argument) {
  LaunchOutcome outcome;
  std::string commandLine = "\"" + program + "\" " + QuotedArgument(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &started) == 0) {
    outcome.reason = ReasonFor(::GetLastError());
    return outcome;
  }
  const OwnedHandle process(started.hProcess);
  const OwnedHandle thread(started.hThread);
  outcome.started = true;
  if (::WaitForSingleObject(process.Get(), INFINITE) == WAIT_FAILED) {
    outcome.reason = ReasonFor(::GetLastError());
    return outcome;
  }
  DWORD exitCode = 0;
  if (::GetExitCodeProcess(process.Get(), &exitCode) == 0) {
    outcome.reason = ReasonFor(::GetLastError());
    return outcome;
  }
  outcome.exitCode = static_cast<int>(exitCode);
  return outcome;
}

}  // namespace schedconv::platform
