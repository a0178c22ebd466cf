// Holds a file the way another program would, for the tests:
//   file-holder lock <lock file> <marker>  takes the project's lock, as a
//                                          converter does;
//   file-holder open <file> <marker>       keeps the file open for reading
//                                          with read sharing only, as a
//                                          scheduler that reads it may.
// Once it holds the file it writes <marker>; it lets go and ends when a file
// <marker>.release appears, or when it is ended from outside.
// Exit code: 0 after letting go, 2 on wrong use, 3 when it could not hold
// the file.
#include <chrono>
#include <fstream>
#include <string>

#include "OwnedHandle.h"
#include "platform/Platform.h"

namespace {

bool Exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void HoldUntilReleased(const std::string& marker) {
  std::ofstream(marker, std::ios::binary | std::ios::trunc) << "held\n";
  while (!Exists(marker + ".release")) {
    ::Sleep(20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  const std::string marker = argv[3];
  if (mode == "lock") {
    schedconv::platform::ExclusiveFileLock lock;
    if (lock.Acquire(path, std::chrono::milliseconds(0)) !=
        schedconv::platform::ExclusiveFileLock::Result::Acquired) {
      return 3;
    }
    HoldUntilReleased(marker);
    return 0;
  }
  if (mode == "open") {
    const schedconv::test::OwnedHandle file(::CreateFileA(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) {
      return 3;
    }
    HoldUntilReleased(marker);
    return 0;
  }
  return 2;
}
