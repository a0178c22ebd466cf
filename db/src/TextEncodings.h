// The program's texts in the encodings the engines take: UTF-8 for SQLite's
// library, UTF-16 for ODBC's wide calls. The program's own texts (paths,
// statements, parameters, values) are in the ANSI code page on Windows and
// are converted here at each call; on POSIX they are UTF-8, the character
// type the run sets, so only UTF-16 is a conversion there. This pair of
// files is where the database layer converts characters; odbc/OdbcText.h
// names the character type the ODBC calls take on each platform, and the two
// are the only places of the layer that know the platforms' texts differ.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace schedconv::encodings {

// Each conversion raises CScheduleError with kErrorOutOfMemory when the text
// cannot be converted.

// The program's text as UTF-8.
std::string ToUtf8(std::string_view text);
// UTF-8 appended to `out` as the program's text.
void AppendFromUtf8(std::string_view utf8, std::string& out);

inline std::string FromUtf8(std::string_view utf8) {
  std::string out;
  AppendFromUtf8(utf8, out);
  return out;
}

// The program's text as UTF-16.
std::u16string ToUtf16(std::string_view text);
// UTF-16 appended to `out` as the program's text.
void AppendFromUtf16(std::u16string_view utf16, std::string& out);

// How many bytes at the start of the program's text convert to UTF-16: all
// of them, or those before the first byte that is no character. Never
// raises. On POSIX that byte begins no well-formed UTF-8; on Windows every
// byte of the ANSI code page converts.
std::size_t ConvertibleLength(std::string_view text);

// The length of the program's text in UTF-16 code units, as SQL Server counts
// the characters of a name. Never raises: on POSIX it counts by the bytes
// that lead a UTF-8 character, well formed or not; on Windows a text the code
// page cannot convert counts its bytes.
std::size_t Utf16Length(std::string_view text);

}  // namespace schedconv::encodings
