// Windows: texts between a code page and UTF-16. The program's own texts are
// in the ANSI code page; ODBC's wide functions take UTF-16 and SQLite takes
// UTF-8, each converted here at the call. POSIX takes bytes as they are and
// needs none of it.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace schedconv::codepage {

// The text in `codePage` (CP_ACP, CP_UTF8) as UTF-16. Raises CScheduleError
// with kErrorOutOfMemory when it cannot be converted.
std::wstring Widen(unsigned codePage, std::string_view text);

// UTF-16 appended to `out` in `codePage`; the same failure.
void AppendNarrow(unsigned codePage, std::wstring_view text, std::string& out);

}  // namespace schedconv::codepage

#endif
