// Names compared and changed without regard to case as the database treats
// them: ASCII letters only, what the C locale folds; every other byte as it is.
#pragma once

#include <algorithm>
#include <string_view>

namespace schedconv {

[[nodiscard]] constexpr char ToUpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToUpperAscii(x) == ToUpperAscii(y);
         });
}

[[nodiscard]] constexpr bool ContainsIgnoringAsciiCase(std::string_view text,
                                                       std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char x, char y) {
           return ToUpperAscii(x) == ToUpperAscii(y);
         }) != text.end();
}

}  // namespace schedconv
