// The program's texts as the engines take them, on POSIX where they are
// UTF-8: SQLite's library takes them as they are, the wide ODBC calls as
// UTF-16, and what comes back is the text that went.
#include "TextEncodings.h"

#include <string>

#include <gtest/gtest.h>

#include "db/ScheduleError.h"

namespace schedconv {
namespace {

TEST(TextEncodings, Utf16CarriesEveryCharacterAndComesBackTheSame) {
  const struct {
    const char* text;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"REPORTS.sqlite", u"REPORTS.sqlite"},
      {"/est/M\xC3\xBCller/{P;1}", u"/est/M\u00FCller/{P;1}"},
      {"\xE2\x82\xAC \xF0\x9F\x93\x90", u"\u20AC \U0001F4D0"},  // a surrogate pair last
  };
  for (const auto& c : cases) {
    const std::u16string utf16 = encodings::ToUtf16(c.text);
    EXPECT_EQ(utf16, c.utf16) << c.text;
    EXPECT_EQ(encodings::Utf16Length(c.text), c.utf16.size()) << c.text;
    std::string back = "before:";
    encodings::AppendFromUtf16(utf16, back);
    EXPECT_EQ(back, std::string("before:") + c.text);
    EXPECT_EQ(encodings::ToUtf8(c.text), c.text);
    EXPECT_EQ(encodings::FromUtf8(c.text), c.text);
  }
}

TEST(TextEncodings, BytesThatAreNoUtf8CannotBeGivenAsUtf16) {
  for (const char* text : {"\xC3",
                           "a\xFF"
                           "b",
                           "\xED\xA0\x80"}) {
    try {
      (void)encodings::ToUtf16(text);
      ADD_FAILURE() << "converted: " << text;
    } catch (const CScheduleError& error) {
      EXPECT_EQ(error.code, kErrorOutOfMemory);
    }
  }
  // A name's length never fails: it counts by the bytes that lead a character.
  EXPECT_EQ(encodings::Utf16Length("\xC3"), 1U);
  EXPECT_EQ(encodings::Utf16Length("a\x80"), 1U);
}

}  // namespace
}  // namespace schedconv
