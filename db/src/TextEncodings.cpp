/*
 * Converts text between the program's encoding and UTF-8 or UTF-16, with one set of functions for
 * Windows and another for POSIX, chosen at compile time. On Windows UTF-16 is the hub: Widen turns
 * bytes into wide characters, and AppendNarrow turns those into bytes of the target code page. On
 * POSIX the UTF-8 functions only copy, and the UTF-16 ones go through iconv in Converted. A
 * conversion that fails ends in RaiseConversionFailure, while the two length functions answer with
 * a number.
 */
#include "TextEncodings.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>
#include <new>
#else
#include <iconv.h>

#include <array>
#include <cerrno>
#endif

#include "db/ScheduleError.h"

namespace schedconv::encodings {
namespace {

// Being noreturn, it lets a function such as Widen end in a catch block without a return value.
[[noreturn]] void RaiseConversionFailure() { throw MakeOwnError(kErrorOutOfMemory); }

}  // namespace

#ifdef _WIN32

namespace {

// Windows' wide characters are UTF-16 code units.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The text in `codePage` (CP_ACP, CP_UTF8) as UTF-16.
std::wstring Widen(UINT codePage, std::string_view text) {
  // The Windows call fails on a length of 0, so without this branch empty text would raise an
  // error.
  if (text.empty()) {
    return {};
  }
  // The call takes its length as an int, which a larger size would not fit.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    RaiseConversionFailure();
  }
  const int inLength = static_cast<int>(text.size());
  // Without an output buffer the call only returns the length needed. The input length is
  // explicit, so no terminating zero is counted.
  const int length = ::MultiByteToWideChar(codePage, 0, text.data(), inLength, nullptr, 0);
  if (length <= 0) {
    RaiseConversionFailure();
  }
  try {
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), inLength, wide.data(), length);
    return wide;
  } catch (const std::bad_alloc&) {
    RaiseConversionFailure();
  }
}

// UTF-16 appended to `out` in `codePage`.
void AppendNarrow(UINT codePage, std::wstring_view text, std::string& out) {
  if (text.empty()) {
    return;
  }
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    RaiseConversionFailure();
  }
  const int inLength = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(codePage, 0, text.data(), inLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    RaiseConversionFailure();
  }
  try {
    // What `out` already holds stays: with 5 bytes in it and a result of 2, it grows to 7 and
    // writing starts at offset 5.
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    ::WideCharToMultiByte(codePage, 0, text.data(), inLength, out.data() + start, length, nullptr,
                          nullptr);
  } catch (const std::bad_alloc&) {
    RaiseConversionFailure();
  }
}

}  // namespace

std::string ToUtf8(std::string_view text) {
  std::string utf8;
  AppendNarrow(CP_UTF8, Widen(CP_ACP, text), utf8);
  return utf8;
}

void AppendFromUtf8(std::string_view utf8, std::string& out) {
  AppendNarrow(CP_ACP, Widen(CP_UTF8, utf8), out);
}

std::u16string ToUtf16(std::string_view text) {
  const std::wstring wide = Widen(CP_ACP, text);
  return std::u16string(wide.begin(), wide.end());
}

void AppendFromUtf16(std::u16string_view utf16, std::string& out) {
  const std::wstring wide(utf16.begin(), utf16.end());
  AppendNarrow(CP_ACP, wide, out);
}

std::size_t ConvertibleLength(std::string_view text) { return text.size(); }

std::size_t Utf16Length(std::string_view text) {
  try {
    return Widen(CP_ACP, text).size();
  } catch (const CScheduleError&) {
    return text.size();  // the code page cannot be converted: its bytes
  }
}

#else  // POSIX: the program's texts are UTF-8

namespace {

// `text` converted by the C library's converter from `from` to `to`.
std::string Converted(const char* to, const char* from, std::string_view text) {
  const iconv_t converter = ::iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    RaiseConversionFailure();
  }
  std::string in(text);
  // Two bytes for each input byte are enough in both directions, so one iconv call does it: ASCII
  // grows from 1 byte to 2 in UTF-16, and a 2-byte UTF-16 unit needs at most 3 in UTF-8.
  std::string out(text.size() * 2 + 4, '\0');
  char* inAt = in.data();
  std::size_t inLeft = in.size();
  char* outAt = out.data();
  std::size_t outLeft = out.size();
  const std::size_t converted = ::iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  ::iconv_close(converter);
  // A malformed or cut-off sequence also gives -1, so a partly converted text is never returned.
  if (converted == static_cast<std::size_t>(-1)) {
    RaiseConversionFailure();
  }
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string ToUtf8(std::string_view text) { return std::string(text); }

void AppendFromUtf8(std::string_view utf8, std::string& out) { out.append(utf8); }

std::u16string ToUtf16(std::string_view text) {
  const std::string bytes = Converted("UTF-16LE", "UTF-8", text);
  std::u16string utf16(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    // The low byte comes first. The casts to unsigned char keep bytes from 0x80 up from being
    // sign-extended: FC 00 becomes 0x00FC.
    utf16[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8U);
  }
  return utf16;
}

void AppendFromUtf16(std::u16string_view utf16, std::string& out) {
  // Splitting each unit by hand gives the low-byte-first order that "UTF-16LE" names, whatever the
  // machine's own byte order.
  std::string bytes(utf16.size() * 2, '\0');
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    bytes[2 * i] = static_cast<char>(utf16[i] & 0xFFU);
    bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8U);
  }
  out.append(Converted("UTF-8", "UTF-16LE", bytes));
}

std::size_t ConvertibleLength(std::string_view text) {
  const iconv_t converter = ::iconv_open("UTF-16LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return 0;
  }
  std::string in(text);
  char* inAt = in.data();
  std::size_t inLeft = in.size();
  // Converted piece by piece into a small area: only where it stops counts.
  std::array<char, 256> out{};
  // E2BIG only means that the small area is full: inAt has moved forward, and the next round
  // reuses the area from its start.
  while (inLeft > 0) {
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) &&
        errno != E2BIG) {
      break;  // EILSEQ, EINVAL: inAt is at the byte that is no character
    }
  }
  ::iconv_close(converter);
  // For "ab", a byte FF and "c", the converter stops at FF and the result is 2.
  return static_cast<std::size_t>(inAt - in.data());
}

std::size_t Utf16Length(std::string_view text) {
  // One unit for each byte that starts a character, two for a character
  // beyond the Basic Multilingual Plane (a four-byte sequence).
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Continuation bytes (80 to BF) add nothing: "Mü" is 4D C3 BC, which counts 1 + 1 + 0 = 2
    // units.
    units += (byte & 0xC0U) == 0x80U ? 0 : (byte >= 0xF0U ? 2 : 1);
  }
  return units;
}

#endif

}  // namespace schedconv::encodings
