#include "platform/RegistryFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace schedconv::platform {
namespace {

std::string Lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  return line;
}

// Reads a quoted string with \\ and \" escapes starting at text[pos] == '"'.
// Returns the position after the closing quote, or npos when it is unclosed.
std::size_t ReadQuoted(std::string_view text, std::size_t pos, std::string& out) {
  out.clear();
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      return i + 1;
    }
    if (c == '\\' && i + 1 < text.size()) {
      out.push_back(text[++i]);
      continue;
    }
    out.push_back(c);
  }
  return std::string_view::npos;
}

bool KnownHeader(std::string_view line) {
  line = TrimLine(line);
  return line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00";
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(char32_t c, std::string& out) {
  const auto byte = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

// UTF-16LE text (after its mark) as UTF-8. A surrogate without its partner
// becomes U+FFFD; an odd last byte is dropped.
std::string Utf8FromUtf16Le(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() / 2);
  const auto unit = [bytes](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char32_t first = unit(i);
    if (first >= 0xD800 && first <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t second = unit(i + 2);
      if (second >= 0xDC00 && second <= 0xDFFF) {
        AppendUtf8(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), text);
        i += 2;
        continue;
      }
    }
    const bool surrogate = first >= 0xD800 && first <= 0xDFFF;
    AppendUtf8(surrogate ? kReplacementCharacter : first, text);
  }
  return text;
}

// The export's text as single-byte or UTF-8 text, without a byte order mark.
std::string ExportText(std::string_view bytes) {
  if (bytes.starts_with(kUtf16LeMark)) {
    return Utf8FromUtf16Le(bytes.substr(kUtf16LeMark.size()));
  }
  if (bytes.starts_with(kUtf8Mark)) {
    bytes.remove_prefix(kUtf8Mark.size());
  }
  return std::string(bytes);
}

// A value line of another type than a string (hex(2):, hex(7):, hex:) may
// go on over further lines, each but the last ending in a backslash.
bool ContinuesOnNextLine(std::string_view line) { return !line.empty() && line.back() == '\\'; }

}  // namespace

RegistryFile RegistryFile::Parse(std::string_view bytes) {
  RegistryFile file;
  const std::string decoded = ExportText(bytes);
  std::string_view text = decoded;
  Values* current = nullptr;
  bool first = true;
  bool continued = false;  // the line belongs to the value of the line before
  std::string name;
  std::string value;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (first) {
      first = false;
      if (!KnownHeader(line)) {
        return file;
      }
      continue;
    }
    line = TrimLine(line);
    if (continued) {
      continued = ContinuesOnNextLine(line);
      continue;
    }
    if (line.empty() || line.front() == ';') {
      continue;
    }
    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      current =
          close == std::string_view::npos ? nullptr : &file.keys_[Lower(line.substr(1, close - 1))];
      continue;
    }
    if (current == nullptr) {
      continue;
    }
    std::size_t pos = 0;
    if (line.front() == '@') {
      name.clear();
      pos = 1;
    } else if (line.front() == '"') {
      pos = ReadQuoted(line, 0, name);
      if (pos == std::string_view::npos) {
        continue;
      }
    } else {
      continue;
    }
    if (pos + 1 >= line.size() || line[pos] != '=' || line[pos + 1] != '"') {
      continued = ContinuesOnNextLine(line);
      continue;  // not a string value (dword:, hex(2):, or malformed)
    }
    if (ReadQuoted(line, pos + 1, value) == std::string_view::npos) {
      continue;
    }
    // A string value ends at its first zero, as the registry's own query gives
    // it: a raw zero byte, or U+0000 of a UTF-16 export.
    value.resize(std::min(value.find('\0'), value.size()));
    (*current)[Lower(name)] = value;
  }
  return file;
}

std::optional<std::string> RegistryFile::StringValue(std::string_view keyPath,
                                                     std::string_view valueName) const {
  const auto key = keys_.find(Lower(keyPath));
  if (key == keys_.end()) {
    return std::nullopt;
  }
  const auto found = key->second.find(Lower(valueName));
  if (found == key->second.end()) {
    return std::nullopt;
  }
  return found->second;
}

RegistryFileLocation LocateRegistryFile() {
  if (const char* explicitPath = std::getenv("SCHEDCONV_REGISTRY");
      explicitPath != nullptr && *explicitPath != '\0') {
    return {explicitPath, "named by SCHEDCONV_REGISTRY"};
  }
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    return {std::string(config) + "/schedconv/registry.reg", "below XDG_CONFIG_HOME"};
  }
  const char* home = std::getenv("HOME");
  return {std::string(home != nullptr ? home : "") + "/.config/schedconv/registry.reg",
          "below the home directory"};
}

std::string RegistryFilePath() { return LocateRegistryFile().path; }

}  // namespace schedconv::platform
