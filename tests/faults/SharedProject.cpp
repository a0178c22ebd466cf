/*
 * Prepares a test project for two users, runs programs on it as either of them, and reads back
 * file state for comparison. An empty optional user runs through every step as "the test's own
 * user": ShareProject then changes nothing and AsUser adds no user option. The project must
 * already hold its database, summary and hand-off files when it is shared, since their modes are
 * set by name. Programs start through RunAs, which puts the parent's options before the program
 * and its arguments.
 */
#include "SharedProject.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace schedconv::test {
namespace fs = std::filesystem;

std::optional<User> OtherUser() {
  if (::geteuid() != 0) {
    return std::nullopt;
  }
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) {
    return std::nullopt;
  }
  // The entry points to storage that a later getpwnam call may overwrite, so the name is copied
  // into a string here.
  return User{entry->pw_name, entry->pw_uid, entry->pw_gid};
}

mode_t PermissionsOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type bits: 0100664 for a regular file becomes 0664.
  return info.st_mode & 07777;
}

struct stat StatusOf(const fs::path& path) {
  struct stat info {};
  // A failed stat is recorded but does not stop the test; the caller then gets an all-zero struct.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

SharedPrograms ShareProject(const E2eProject& project, const std::optional<User>& user) {
  if (!user) {
    return {SchedconvBinary(), SCHEDCONV_INSPECT_BINARY};
  }
  const fs::path bin = project.root() / "bin";
  fs::create_directories(bin);
  const SharedPrograms programs{(bin / "schedconv").string(), (bin / "schedconv-inspect").string()};
  // copy_file throws when the target exists, so a project can be shared with a second user only
  // once.
  fs::copy_file(SchedconvBinary(), programs.converter);
  fs::copy_file(SCHEDCONV_INSPECT_BINARY, programs.inspect);
  // Runs after the copies, so that they get 0755 here too, whatever the umask was.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project.root())) {
    if (entry.is_directory()) {
      fs::permissions(entry.path(), fs::perms::all);
    } else if (entry.is_regular_file()) {
      fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    }
  }
  // The iterator does not visit the folder it starts from, so the root is opened separately.
  fs::permissions(project.root(), fs::perms::all);
  for (const char* name : {"REPORTS.sqlite", "Reports.sum"}) {
    // 0777 without the three execute bits gives 0666, replacing the 0755 set by the walk.
    fs::permissions(project.dir() / name, fs::perms::all & ~fs::perms::owner_exec &
                                              ~fs::perms::group_exec & ~fs::perms::others_exec);
  }
  for (const char* name : {"PRJ1.sum", "PRJ1.ZUN"}) {
    const fs::path file = project.dir() / name;
    EXPECT_EQ(::chown(file.c_str(), 0, user->gid), 0) << file;
    EXPECT_EQ(::chmod(file.c_str(), 0664), 0) << file;
  }
  return programs;
}

std::vector<std::string> AsUser(const std::optional<User>& user) {
  std::vector<std::string> options = {"--umask", "077"};
  if (user) {
    options.insert(options.end(), {"--user", user->name});
  }
  return options;
}

ProcessResult RunAs(const E2eProject& project, const std::vector<std::string>& options,
                    const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> environment = project.Environment();
  for (const auto& [name, value] : extra) {
    // Assignment lets an extra variable win over the project's own of the same name.
    environment[name] = value;
  }
  std::vector<std::string> parentArguments = options;
  parentArguments.push_back(program);
  parentArguments.insert(parentArguments.end(), arguments.begin(), arguments.end());
  return RunProcess(SCHEDCONV_TEST_PARENT, parentArguments, environment);
}

void RunInProjectAs(const E2eProject& project, const std::optional<User>& user,
                    const std::string& command) {
  const ProcessResult result = RunAs(project, AsUser(user), FindProgram("sh"),
                                     {"-c", "cd '" + project.dir().string() + "' && " + command});
  // A fatal assertion leaves only this function; the calling test goes on.
  ASSERT_EQ(result.exitCode, 0) << command << ": " << result.err;
}

HandedOffFiles ExpectedFor(int mode) {
  const std::string folder = "mode" + std::to_string(mode);
  // PRJ1.sum is expected to be a copy of Reports.sum, so this pair compares directly with the one
  // from SeenIn.
  return {ExpectedFile(folder + "/Reports.sum"), ExpectedFile(folder + "/PRJ1.ZUN")};
}

HandedOffFiles SeenIn(const fs::path& folder) {
  return {ReadFile(folder / "PRJ1.sum"), ReadFile(folder / "PRJ1.ZUN")};
}

std::map<std::string, std::string> OutsideState(const fs::path& root) {
  std::map<std::string, std::string> state;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    // lstat describes a link itself, so a replaced link shows up and its target is not followed.
    EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0) << entry.path();
    std::string what = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ":" +
                       std::to_string(info.st_gid) + " " + std::to_string(info.st_nlink);
    // Other types are not read: opening a FIFO could wait for a writer.
    if (S_ISREG(info.st_mode)) {
      what += "\n" + AccessList(entry.path()) + ReadFile(entry.path());
    }
    state[entry.path().string()] = what;
  }
  return state;
}

std::string AccessList(const fs::path& path) {
  const std::string getfacl = FindProgram("getfacl");
  if (getfacl.empty()) {
    return {};
  }
  return RunProcess(getfacl, {"--omit-header", "--absolute-names", path.string()}).out;
}

bool SetImmutable(const fs::path& path, bool immutable) {
  // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW makes a symbolic link fail
  // instead of flagging its target.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int flags = 0;
  bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (set) {
    // Changes one bit of the flags just read, so the file's other flags survive.
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return set;
}

}  // namespace schedconv::test
