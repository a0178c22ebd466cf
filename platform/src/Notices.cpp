// What both sides of the platform share about notices: the unattended setting
// and the line a notice becomes on standard error.
#include <cstdlib>
#include <string_view>

#include "platform/Platform.h"

namespace schedconv::platform {

bool UnattendedRun() {
  const char* value = std::getenv(kUnattendedVariable);  // NOLINT(concurrency-mt-unsafe): one thread
  return value != nullptr && std::string_view(value) == "1";
}

std::string NoticeLine(std::string_view text, std::string_view caption) {
  std::string line;
  if (!caption.empty()) {
    line.append(caption).append(": ");
  }
  line.append(text).push_back('\n');
  return line;
}

}  // namespace schedconv::platform
