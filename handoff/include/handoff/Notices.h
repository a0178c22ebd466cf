// How the hand-off and the run tell the user about a failure. Every notice is
// written to the run's diagnostic log too, when there is one.
#pragma once

#include <string>
#include <string_view>

#include "platform/DiagnosticLog.h"
#include "platform/Platform.h"

namespace schedconv {

// The caption of the run's own notices.
inline constexpr std::string_view kRunCaption = platform::kProgramCaption;

// A failure the run detected itself: error symbol, OK button.
inline void ShowRunNotice(std::string_view text, platform::DiagnosticLog* log) {
  platform::ShowLoggedNotice(log, text, kRunCaption, platform::NoticeStyle::Error,
                             platform::NoticeOwner::None);
}

// A message of the run without a symbol of its own (the base-name check).
inline void ShowPlainRunNotice(std::string_view text, platform::DiagnosticLog* log) {
  platform::ShowLoggedNotice(log, text, kRunCaption, platform::NoticeStyle::Plain,
                             platform::NoticeOwner::None);
}

// A file the hand-off could not open or write: caption "Error", error symbol,
// owned by the window that has the keyboard focus.
inline void ShowFileNotice(std::string_view text, platform::DiagnosticLog* log) {
  platform::ShowLoggedNotice(log, text, "Error", platform::NoticeStyle::Error,
                             platform::NoticeOwner::KeyboardFocus);
}

// The texts of the hand-off's file notices, as the writers show them and the
// project check quotes them.
inline std::string CouldNotOpenNotice(std::string_view path) {
  return "Could not open " + std::string(path) + " for writting";
}
inline std::string CouldNotWriteNotice(std::string_view path) {
  return "Could not write " + std::string(path);
}
inline std::string CouldNotCopyNotice(std::string_view from, std::string_view to) {
  return "Could not copy " + std::string(from) + " to " + std::string(to);
}

}  // namespace schedconv
