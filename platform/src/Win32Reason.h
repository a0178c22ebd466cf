// The reason Windows gives for a failure, as one line for a notice or the log.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace schedconv::platform {

// The system's message for the error code without its line end, or
// "error <code>" when the system has none.
inline std::string ReasonFor(std::uint32_t error) {
  std::string reason = SystemMessageForCode(error).value_or("error " + std::to_string(error));
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
    reason.pop_back();
  }
  return reason;
}

}  // namespace schedconv::platform
