// A parent as the host might be, standing in front of the converter: it sets
// what a child inherits across exec (the user, the umask, the state of
// SIGALRM) and then becomes the program it is given.
//
//   schedconv_test_parent [--user NAME] [--umask OCTAL] [--sigalrm block|ignore]
//                         PROGRAM [ARGUMENT...]
//
// --user needs root: the groups, then the group, then the user are set to
// NAME's. Exit status 127 when anything fails before the exec.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "schedconv_test_parent: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(127);
}

void BecomeUser(const char* name) {
  const passwd* user = ::getpwnam(name);
  if (user == nullptr) {
    errno = ENOENT;
    Fail(std::string("no user ") + name);
  }
  const gid_t group = user->pw_gid;
  const uid_t id = user->pw_uid;
  if (::initgroups(name, group) != 0 || ::setgid(group) != 0 || ::setuid(id) != 0) {
    Fail(std::string("cannot become ") + name);
  }
}

void SetAlarmSignal(const std::string& how) {
  if (how == "block") {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
      Fail("sigprocmask");
    }
  } else if (how == "ignore") {
    if (std::signal(SIGALRM, SIG_IGN) == SIG_ERR) {
      Fail("signal");
    }
  } else {
    errno = EINVAL;
    Fail("--sigalrm " + how);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  for (; next + 1 < argc && std::strncmp(argv[next], "--", 2) == 0; next += 2) {
    const std::string option = argv[next];
    const char* value = argv[next + 1];
    if (option == "--user") {
      BecomeUser(value);
    } else if (option == "--umask") {
      ::umask(static_cast<mode_t>(std::strtol(value, nullptr, 8)));
    } else if (option == "--sigalrm") {
      SetAlarmSignal(value);
    } else {
      errno = EINVAL;
      Fail("option " + option);
    }
  }
  if (next >= argc) {
    errno = EINVAL;
    Fail("no program");
  }
  ::execv(argv[next], argv + next);
  Fail(std::string("cannot start ") + argv[next]);
}
