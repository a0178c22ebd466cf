// A project folder shared by two real users, root and nobody, as estimating
// projects on a shared folder are: the programs copied where both may start
// them, the project opened to both, and a program started as either user
// through the real parent (schedconv_test_parent), which sets the user and
// the umask before it becomes the program. Starting a program as nobody
// needs root; without it OtherUser() gives nothing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FaultProject.h"

namespace schedconv::test {

struct User {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The unprivileged user a converter runs as beside root's: nobody, when the
// tests run as root.
std::optional<User> OtherUser();

mode_t PermissionsOf(const std::filesystem::path& path);
struct stat StatusOf(const std::filesystem::path& path);

// The project, with an earlier complete hand-off, opened to `user` as a
// shared folder is: every folder writable by all, the database and the
// summary file writable by all, the scheduler, the converter and
// schedconv-inspect where any user may run them. The earlier hand-off files
// belong to the group of `user`, writable by it (0664).
struct SharedPrograms {
  std::string converter;
  std::string inspect;
};
SharedPrograms ShareProject(const E2eProject& project, const std::optional<User>& user);

// The parent's options that start a program as `user` (or as the test's
// own user) under umask 077.
std::vector<std::string> AsUser(const std::optional<User>& user);

// A program started by the parent with `options` and the project's
// environment, waited for.
ProcessResult RunAs(const E2eProject& project, const std::vector<std::string>& options,
                    const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& extra = {});

// Runs a shell command as `user` (the test's own user when nothing) in the
// project folder; fails the test when it fails.
void RunInProjectAs(const E2eProject& project, const std::optional<User>& user,
                    const std::string& command);

// The expected files of a complete hand-off in mode 0 or 1, and those a
// per-run scheduler saw in `folder`.
HandedOffFiles ExpectedFor(int mode);
HandedOffFiles SeenIn(const std::filesystem::path& folder);

// What a user's files outside the project hold: each regular file below
// `root` with its content, mode, owner, group and access list, so that a
// test can show that a run changed none of it.
std::map<std::string, std::string> OutsideState(const std::filesystem::path& root);

// The access list of a file as getfacl prints it (without the comment
// lines); empty when getfacl is not installed.
std::string AccessList(const std::filesystem::path& path);

// Sets or clears the immutable flag of a file or folder (chattr +i). False
// when the file system has no such flag or the test may not set it.
bool SetImmutable(const std::filesystem::path& path, bool immutable);

}  // namespace schedconv::test
