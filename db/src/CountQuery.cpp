#include "CountQuery.h"

#include <array>
#include <cstddef>

#include "AsciiCase.h"

namespace schedconv {
namespace {

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || (static_cast<unsigned char>(c) >= 0x80);
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Words after an ORDER BY at the query's level that make it more than an
// order of the rows: it then stays.
constexpr std::array<std::string_view, 8> kWordsThatKeepTheOrder{
    "LIMIT", "OFFSET", "FETCH", "FOR", "OPTION", "UNION", "EXCEPT", "INTERSECT"};

bool KeepsTheOrder(std::string_view word) {
  for (const std::string_view keeping : kWordsThatKeepTheOrder) {
    if (EqualIgnoringAsciiCase(word, keeping)) {
      return true;
    }
  }
  return false;
}

// The end of the quoted name or text, or of the comment, that starts at `at`;
// `at` itself when nothing starts there.
std::size_t SkipQuotedOrComment(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '-' && at + 1 < text.size() && text[at + 1] == '-') {
    const std::size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end + 1;
  }
  if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
    const std::size_t end = text.find("*/", at + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  char close = '\0';
  switch (c) {
    case '\'':
    case '"':
    case '`':
      close = c;
      break;
    case '[':
      close = ']';
      break;
    default:
      return at;
  }
  // A closing quote written twice stands for itself.
  std::size_t next = at + 1;
  for (;;) {
    const std::size_t end = text.find(close, next);
    if (end == std::string_view::npos) {
      return text.size();
    }
    if (end + 1 < text.size() && text[end + 1] == close) {
      next = end + 2;
      continue;
    }
    return end + 1;
  }
}

// Where the ORDER BY that ends the query begins; npos when it has none, or
// when more than its terms follows it.
std::size_t FinalOrderBy(std::string_view query) {
  std::size_t order = std::string_view::npos;
  bool kept = false;
  bool afterOrder = false;  // the word before was ORDER, at the query's level
  std::size_t orderWord = 0;
  int depth = 0;
  std::size_t at = 0;
  while (at < query.size()) {
    const std::size_t skipped = SkipQuotedOrComment(query, at);
    if (skipped != at) {
      at = skipped;
      continue;
    }
    const char c = query[at];
    if (IsBlank(c)) {
      ++at;
      continue;
    }
    if (!IsWordCharacter(c)) {
      depth += c == '(' ? 1 : (c == ')' ? -1 : 0);
      afterOrder = false;
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < query.size() && IsWordCharacter(query[end])) {
      ++end;
    }
    const std::string_view word = query.substr(at, end - at);
    if (depth == 0) {
      if (afterOrder && EqualIgnoringAsciiCase(word, "BY")) {
        order = orderWord;
        kept = false;
      } else if (order != std::string_view::npos && KeepsTheOrder(word)) {
        kept = true;
      }
      afterOrder = EqualIgnoringAsciiCase(word, "ORDER");
      orderWord = at;
    }
    at = end;
  }
  return kept ? std::string_view::npos : order;
}

std::string_view WithoutEnd(std::string_view query) {
  while (!query.empty() && (IsBlank(query.back()) || query.back() == ';')) {
    query.remove_suffix(1);
  }
  return query;
}

}  // namespace

std::string CountQueryOf(std::string_view query) {
  std::string_view body = WithoutEnd(query);
  const std::size_t order = FinalOrderBy(body);
  if (order != std::string_view::npos) {
    body = WithoutEnd(body.substr(0, order));
  }
  // The line end before the bracket ends a comment the query may end with.
  return "SELECT COUNT(*) FROM (" + std::string(body) + "\n) AS counted";
}

}  // namespace schedconv
