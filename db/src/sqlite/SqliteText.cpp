/*
 * The Windows conversions go through wide characters, because the Win32 functions convert only
 * between a code page and UTF-16; elsewhere both directions copy the bytes unchanged.
 */
#include "SqliteText.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "TextEncodings.h"
#endif

namespace schedconv::sqlite_text {

#ifdef _WIN32

std::string ToLibrary(std::string_view text) {
  std::string utf8;
  // CP_ACP means the running system's ANSI code page, so the same bytes can give different UTF-8
  // on another machine.
  codepage::AppendNarrow(CP_UTF8, codepage::Widen(CP_ACP, text), utf8);
  return utf8;
}

void AppendFromLibrary(std::string_view text, std::string& out) {
  codepage::AppendNarrow(CP_ACP, codepage::Widen(CP_UTF8, text), out);
}

#else  // POSIX: the bytes as they are

std::string ToLibrary(std::string_view text) { return std::string(text); }

void AppendFromLibrary(std::string_view text, std::string& out) { out.append(text); }

#endif

}  // namespace schedconv::sqlite_text
