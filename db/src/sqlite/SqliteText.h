// The texts SQLite's library takes and gives are UTF-8. On Windows the
// program's own texts (paths, statements, parameters, values) are in the ANSI
// code page and are converted at each call; on POSIX they are the bytes as
// they are. With OdbcText and CodePage, this is where the database layer's
// texts differ between the platforms.
#pragma once

#include <string>
#include <string_view>

namespace schedconv::sqlite_text {

// The program's text as the library takes it. Raises CScheduleError with
// kErrorOutOfMemory when it cannot be converted.
std::string ToLibrary(std::string_view text);

// The library's text appended to `out` as the program's; the same failure.
void AppendFromLibrary(std::string_view text, std::string& out);

inline std::string FromLibrary(std::string_view text) {
  std::string out;
  AppendFromLibrary(text, out);
  return out;
}

}  // namespace schedconv::sqlite_text
