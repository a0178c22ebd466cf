// How the POSIX side treats the files of a project folder that other users
// may write as well: which symbolic links it follows, which names it may
// remove or rename over, and what access a replaced file carries over. The
// operations on the files and the questions the project check asks of them
// share these rules, so that both come to the same answer.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace schedconv::platform {

// A file descriptor, closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(-1); }
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

// The folder part of a path: "." for a bare name, "/" for the root.
std::string ParentOf(const std::string& path);

// What a path leads to when only this user's own symbolic links are followed
// (the rule Linux applies in sticky folders, applied in every folder of a
// project: one user may not plant a link that leads another user's run to
// that user's own files elsewhere).
struct FollowedPath {
  enum class Kind {
    Missing,      // nothing is there (a link of this user may lead here)
    Regular,      // a regular file
    Directory,    // a directory
    OtherType,    // a FIFO, a device or a socket
    ForeignLink,  // a symbolic link of another user, not followed
    Unreachable,  // the path cannot be looked at, or too many links in a row
  };
  Kind kind = Kind::Missing;
  std::string path;     // what was reached: the file, or the other user's link itself
  struct stat info {};  // its status (lstat), when it is there
  int error = 0;        // why it could not be looked at (Unreachable)
};
FollowedPath FollowOwnLinks(const std::string& path);

// In words, what kind of thing that is not a regular file stands there.
std::string KindInWords(const FollowedPath& entry);

// Why this user may not remove the name `path`, or rename another file over
// it, beyond the folder's own write permission: a sticky folder keeps a name
// to the user who owns it (and to the folder's owner, and to root), and an
// immutable or append-only file keeps its name. Nothing when it may.
std::optional<std::string> RemovalProblem(const std::string& path, const struct stat& info);

// Why a replacement of the file `entry` leads to (made as `newPath` beside
// it and renamed over it) would not succeed: what stands there must be a
// regular file this user may write, nothing, or another user's link, which
// is replaced itself; the folder must take new files and let the name be
// replaced; a new file another writer left must be removable.
std::optional<std::string> ReplaceProblemOf(const FollowedPath& entry, const std::string& newPath);

// The access a file replacing another takes on before it takes the other's
// place: the old file's permission bits, group and access list, without any
// execute, setuid, setgid or sticky bit and without write for others; for a
// first file, what a file created in the folder gets (the umask, or the
// folder's default access list).
class NewFileAccess {
 public:
  // Of the old regular file open as `pinned` (O_PATH), whose status is `info`.
  static NewFileAccess OfOldFile(int pinned, const std::string& path, const struct stat& info);
  // Of a file created in `folder`.
  static NewFileAccess ForNewFile(const std::string& folder);

  NewFileAccess(const NewFileAccess&) = delete;
  NewFileAccess& operator=(const NewFileAccess&) = delete;
  NewFileAccess(NewFileAccess&&) = default;
  NewFileAccess& operator=(NewFileAccess&&) = default;
  ~NewFileAccess() = default;

  // Gives the open file `fd` this access. False when its permissions could
  // not be set (a group this user may not give is left as it is).
  bool ApplyTo(int fd) const;

 private:
  struct AclRelease {
    void operator()(void* acl) const;
  };
  using AclHandle = std::unique_ptr<void, AclRelease>;

  NewFileAccess(mode_t mode, std::optional<gid_t> group, AclHandle acl)
      : mode_(mode), group_(group), acl_(std::move(acl)) {}

  mode_t mode_;
  std::optional<gid_t> group_;
  AclHandle acl_;  // the access list to set; null where the mode says it all
};

}  // namespace schedconv::platform
