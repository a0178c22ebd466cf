// What the program says about itself when asked, instead of a hand-off: its
// usage and its version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace schedconv {

// The usage for the argument text "--help", the version for "--version"
// (exactly these texts); nothing for any other text, which the hand-off reads
// as ever.
std::optional<std::string> RequestedInformation(std::string_view argumentText);

}  // namespace schedconv
