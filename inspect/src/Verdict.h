// The verdict on one finding of the project check or one line of a header
// file, and the word schedconv-inspect prints for it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace schedconv::inspect {

// In order of weight: the worse of two verdicts is the greater.
enum class Verdict { Ok, Warning, Error };

constexpr std::string_view VerdictWord(Verdict verdict) {
  constexpr std::array<std::string_view, 3> kWords{"ok", "warning", "error"};
  return kWords.at(static_cast<std::size_t>(verdict));
}

}  // namespace schedconv::inspect
