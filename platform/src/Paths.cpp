#include <array>
#include <cstdio>
#include <memory>

#include "platform/Platform.h"

namespace schedconv::platform {
namespace {

// Separators a path may hold: Windows takes the slash as well.
constexpr std::string_view kSeparators = kPathSeparator == '\\' ? "\\/" : "/";

// The copy moves the file in pieces of this size.
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 18;

}  // namespace

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory);
  path.push_back(kPathSeparator);
  path.append(name);
  return path;
}

std::string ReplacementPath(const std::string& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  std::string replacement = path;
  replacement.insert(nameStart, 1, '~');
  return replacement;
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  // Never a FIFO (which would wait for a writer) nor another user's link
  // (which could lead to this user's files elsewhere, whose content the
  // copy would then hand on).
  const InputStream source = OpenRegularFile(from, Links::OwnOnly);
  if (!source) {
    return false;
  }
  FileReplacement target(to);
  if (!target.Create()) {
    return false;
  }
  const auto buffer = std::make_unique<std::array<char, kCopyBufferSize>>();
  for (;;) {
    const std::size_t got = std::fread(buffer->data(), 1, buffer->size(), source.get());
    target.Write(std::string_view(buffer->data(), got));
    if (got < buffer->size()) {
      break;
    }
  }
  if (std::ferror(source.get()) != 0) {
    return false;  // a read failed: the target keeps the old file
  }
  return target.Commit() == FileReplacement::Result::Replaced;
}

}  // namespace schedconv::platform
