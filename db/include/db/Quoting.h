// Values placed inside texts the database reads: connection string attributes
// and identifiers and string literals of the batch statements.
#pragma once

#include <string>
#include <string_view>

namespace schedconv {

// The value between `open` and `close`, every `close` inside it doubled, so
// that nothing in it can end the value early.
std::string EnclosedDoublingClose(std::string_view value, char open, char close);

// A connection string attribute value in braces: "{a}}b}" for a}b.
inline std::string BraceQuoted(std::string_view value) {
  return EnclosedDoublingClose(value, '{', '}');
}

// An identifier in square brackets: "[a]]b]" for a]b.
inline std::string BracketQuoted(std::string_view value) {
  return EnclosedDoublingClose(value, '[', ']');
}

// A SQL string literal's body in apostrophes: "'o''k'" for o'k.
inline std::string ApostropheQuoted(std::string_view value) {
  return EnclosedDoublingClose(value, '\'', '\'');
}

}  // namespace schedconv
