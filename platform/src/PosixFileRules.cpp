#include "PosixFileRules.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Platform.h"

namespace schedconv::platform {
namespace {

// At most this many links in a row are followed, as the system's own limit.
constexpr int kMaxLinksInARow = 40;

// What a replacement takes of the old file's permission bits: read and write
// for its owner and group, read for others; never execute, setuid, setgid or
// sticky, nor write for others (a mode another user chose for a file of
// theirs must not make this user's file writable by everyone).
constexpr mode_t kTakenPermissions = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH;
// What a file is created with before the umask or the folder's default
// access list narrows it.
constexpr mode_t kCreationPermissions = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

std::optional<std::string> LinkText(const std::string& path, std::size_t size) {
  std::vector<char> text(size + 1);
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  if (length < 0) {
    return std::nullopt;
  }
  if (static_cast<std::size_t>(length) == text.size()) {
    return LinkText(path, text.size() * 2);  // the link grew meanwhile
  }
  return std::string(text.data(), static_cast<std::size_t>(length));
}

FollowedPath::Kind KindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) {
    return FollowedPath::Kind::Regular;
  }
  if (S_ISDIR(info.st_mode)) {
    return FollowedPath::Kind::Directory;
  }
  return FollowedPath::Kind::OtherType;
}

std::string Reason(int error) { return std::strerror(error); }

// The inode attributes the system keeps beside the mode (chattr's).
bool HasAttribute(const std::string& path, std::uint64_t attribute) {
  struct statx info {};
  return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &info) == 0 &&
         (info.stx_attributes_mask & attribute) != 0 && (info.stx_attributes & attribute) != 0;
}

// Narrows an access list as a file created with `mode` would narrow the
// folder's default list (and as chmod narrows a file's list): the owner's
// and the others' entries by their bits of `mode`, and the group class (the
// mask, or the owning group where there is no mask) by the group's bits.
// Named users and groups stay as they are; the mask bounds what they get.
void NarrowAcl(acl_t acl, mode_t mode) {
  const auto narrow = [](acl_entry_t entry, mode_t allowed) {
    acl_permset_t permissions = nullptr;
    if (acl_get_permset(entry, &permissions) != 0) {
      return;
    }
    constexpr std::array<std::pair<acl_perm_t, mode_t>, 3> kBits{
        {{ACL_READ, 4}, {ACL_WRITE, 2}, {ACL_EXECUTE, 1}}};
    for (const auto& [permission, bit] : kBits) {
      if ((allowed & bit) == 0) {
        (void)acl_delete_perm(permissions, permission);
      }
    }
    (void)acl_set_permset(entry, permissions);
  };
  acl_entry_t entry = nullptr;
  acl_entry_t groupClass = nullptr;
  bool maskSeen = false;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
       which = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    (void)acl_get_tag_type(entry, &tag);
    switch (tag) {
      case ACL_USER_OBJ:
        narrow(entry, (mode >> 6) & 7);
        break;
      case ACL_OTHER:
        narrow(entry, mode & 7);
        break;
      case ACL_MASK:
        groupClass = entry;
        maskSeen = true;
        break;
      case ACL_GROUP_OBJ:
        if (!maskSeen) {
          groupClass = entry;
        }
        break;
      default:
        break;
    }
  }
  if (groupClass != nullptr) {
    narrow(groupClass, (mode >> 3) & 7);
  }
}

// The permission bits an access list shows as the file's mode: the owner,
// the group class (the mask where there is one) and the others.
mode_t ModeOf(acl_t acl) {
  mode_t mode = 0;
  (void)acl_equiv_mode(acl, &mode);
  return mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

}  // namespace

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

FollowedPath FollowOwnLinks(const std::string& path) {
  FollowedPath followed;
  followed.path = path;
  for (int link = 0;; ++link) {
    if (::lstat(followed.path.c_str(), &followed.info) != 0) {
      followed.error = errno;
      followed.kind =
          errno == ENOENT ? FollowedPath::Kind::Missing : FollowedPath::Kind::Unreachable;
      return followed;
    }
    if (!S_ISLNK(followed.info.st_mode)) {
      followed.kind = KindOf(followed.info);
      return followed;
    }
    if (followed.info.st_uid != ::geteuid()) {
      followed.kind = FollowedPath::Kind::ForeignLink;
      return followed;
    }
    const std::optional<std::string> target =
        link < kMaxLinksInARow
            ? LinkText(followed.path, static_cast<std::size_t>(followed.info.st_size))
            : std::nullopt;
    if (!target || target->empty()) {
      followed.error = link < kMaxLinksInARow ? errno : ELOOP;
      followed.kind = FollowedPath::Kind::Unreachable;
      return followed;
    }
    followed.path =
        target->front() == '/' ? *target : ParentOf(followed.path).append("/").append(*target);
  }
}

std::string KindInWords(const FollowedPath& entry) {
  switch (entry.kind) {
    case FollowedPath::Kind::Directory:
      return "it is a directory";
    case FollowedPath::Kind::OtherType:
      if (S_ISFIFO(entry.info.st_mode)) {
        return "it is a FIFO";
      }
      if (S_ISSOCK(entry.info.st_mode)) {
        return "it is a socket";
      }
      return "it is a device";
    case FollowedPath::Kind::ForeignLink:
      return "it is a symbolic link of another user";
    case FollowedPath::Kind::Unreachable:
      return Reason(entry.error);
    case FollowedPath::Kind::Missing:
    case FollowedPath::Kind::Regular:
      break;
  }
  return "it is a file";
}

std::optional<std::string> CreateFilesProblem(const std::string& directory) {
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "no file may be made in the folder " + directory + " (" + Reason(errno) + ")";
  }
  return std::nullopt;
}

bool CreateFilesDeniedByPermission(const std::string& directory) {
  return ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES;
}

std::optional<std::string> WriteProblem(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return path + " may not be written (" + Reason(errno) + ")";
  }
  return std::nullopt;
}

std::optional<std::string> RemovalProblem(const std::string& path, const struct stat& info) {
  if (HasAttribute(path, STATX_ATTR_IMMUTABLE)) {
    return path + " is immutable";
  }
  if (HasAttribute(path, STATX_ATTR_APPEND)) {
    return path + " is append-only";
  }
  const std::string folder = ParentOf(path);
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) {
    return "the folder " + folder + " cannot be looked at (" + Reason(errno) + ")";
  }
  const uid_t user = ::geteuid();
  if ((folderInfo.st_mode & S_ISVTX) != 0 && user != 0 && info.st_uid != user &&
      folderInfo.st_uid != user) {
    return "the folder " + folder + " is sticky and " + path +
           " belongs to another user, who alone may remove or replace it there";
  }
  return std::nullopt;
}

std::optional<std::string> ReplaceProblemOf(const FollowedPath& entry, const std::string& newPath) {
  switch (entry.kind) {
    case FollowedPath::Kind::Regular:
      if (std::optional<std::string> problem = WriteProblem(entry.path)) {
        return problem;
      }
      [[fallthrough]];
    case FollowedPath::Kind::ForeignLink:
      if (std::optional<std::string> problem = RemovalProblem(entry.path, entry.info)) {
        return problem;
      }
      break;
    case FollowedPath::Kind::Missing:
      break;
    case FollowedPath::Kind::Directory:
    case FollowedPath::Kind::OtherType:
    case FollowedPath::Kind::Unreachable:
      return entry.path + ": " + KindInWords(entry);
  }
  if (std::optional<std::string> problem = CreateFilesProblem(ParentOf(entry.path))) {
    return problem;
  }
  struct stat leftover {};
  if (::lstat(newPath.c_str(), &leftover) == 0) {
    return RemovalProblem(newPath, leftover);
  }
  return std::nullopt;
}

void NewFileAccess::AclRelease::operator()(void* acl) const { (void)acl_free(acl); }

NewFileAccess NewFileAccess::OfOldFile(int pinned, const std::string& path,
                                       const struct stat& info) {
  const mode_t mode = info.st_mode & kTakenPermissions;
  // The access list of the very file pinned, through its descriptor's name;
  // where /proc is not there, of the path, as long as it is still that file.
  std::string name = "/proc/self/fd/" + std::to_string(pinned);
  if (::access(name.c_str(), F_OK) != 0) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_ino != info.st_ino ||
        now.st_dev != info.st_dev) {
      return {mode, info.st_gid, nullptr};
    }
    name = path;
  }
  if (acl_extended_file(name.c_str()) != 1) {
    // No list beyond the mode; set as a list all the same, so that one the
    // new file took from the folder's default list does not stay.
    return {mode, info.st_gid, AclHandle(acl_from_mode(mode))};
  }
  AclHandle acl(acl_get_file(name.c_str(), ACL_TYPE_ACCESS));
  if (acl == nullptr) {
    return {mode, info.st_gid, nullptr};
  }
  NarrowAcl(static_cast<acl_t>(acl.get()), kTakenPermissions);
  return {ModeOf(static_cast<acl_t>(acl.get())), info.st_gid, std::move(acl)};
}

NewFileAccess NewFileAccess::ForNewFile(const std::string& folder) {
  // The umask is read by setting it; the process has one thread.
  const mode_t umask = ::umask(0);
  (void)::umask(umask);
  const mode_t mode = kCreationPermissions & ~umask;
  AclHandle defaults(acl_get_file(folder.c_str(), ACL_TYPE_DEFAULT));
  if (defaults == nullptr || acl_entries(static_cast<acl_t>(defaults.get())) <= 0) {
    return {mode, std::nullopt, AclHandle(acl_from_mode(mode))};
  }
  // The folder's default list stands in for the umask, as the system has it.
  NarrowAcl(static_cast<acl_t>(defaults.get()), kCreationPermissions);
  return {ModeOf(static_cast<acl_t>(defaults.get())), std::nullopt, std::move(defaults)};
}

bool NewFileAccess::ApplyTo(int fd) const {
  if (group_) {
    // Where this user may give it: the owner of the file or a member of the
    // group; otherwise the file keeps this user's group.
    (void)::fchown(fd, static_cast<uid_t>(-1), *group_);
  }
  if (acl_ != nullptr && acl_set_fd(fd, static_cast<acl_t>(acl_.get())) == 0) {
    return true;
  }
  // A file system without access lists: the mode alone.
  return ::fchmod(fd, mode_) == 0;
}

}  // namespace schedconv::platform
