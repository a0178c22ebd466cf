#include "TextEncodings.h"

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <climits>
#include <new>

#include "db/ScheduleError.h"

namespace schedconv::codepage {
namespace {

[[noreturn]] void RaiseConversionFailure() { throw MakeOwnError(kErrorOutOfMemory); }

}  // namespace

std::wstring Widen(unsigned codePage, std::string_view text) {
  if (text.empty()) {
    return {};
  }
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    RaiseConversionFailure();
  }
  const int inLength = static_cast<int>(text.size());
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

void AppendNarrow(unsigned codePage, std::wstring_view text, std::string& out) {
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
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    ::WideCharToMultiByte(codePage, 0, text.data(), inLength, out.data() + start, length, nullptr,
                          nullptr);
  } catch (const std::bad_alloc&) {
    RaiseConversionFailure();
  }
}

}  // namespace schedconv::codepage

#endif
