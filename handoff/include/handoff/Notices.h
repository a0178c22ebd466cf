// How the hand-off and the run tell the user about a failure.
#pragma once

#include <string_view>

#include "platform/Platform.h"

namespace schedconv {

// The caption of the run's own notices.
inline constexpr std::string_view kRunCaption = platform::kProgramCaption;

// A failure the run detected itself: error symbol, OK button.
inline void ShowRunNotice(std::string_view text) {
  platform::ShowNotice(text, kRunCaption, platform::NoticeStyle::Error,
                       platform::NoticeOwner::None);
}

// A file the hand-off could not open or write: caption "Error", error symbol,
// owned by the window that has the keyboard focus.
inline void ShowFileNotice(std::string_view text) {
  platform::ShowNotice(text, "Error", platform::NoticeStyle::Error,
                       platform::NoticeOwner::KeyboardFocus);
}

}  // namespace schedconv
