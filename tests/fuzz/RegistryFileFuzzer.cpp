// The registry file: any text parses without harm, a text without a known
// first line holds no values, and a string value written the way the
// registry editor exports it reads back unchanged up to its first zero (a
// string value ends there, as the registry gives it on Windows).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "platform/RegistryFile.h"

namespace {

using schedconv::fuzz::Require;
using schedconv::platform::RegistryFile;

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kInstallKey =
    "HKEY_LOCAL_MACHINE\\Software\\OrvikTech\\Orvik Tolvex Products\\ZQP";

// A text as the registry editor writes it between double quotes.
std::string Exported(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') {
      quoted.push_back('\\');
    }
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// A name or value the export can carry: a line ends at LF.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') {
      c = ' ';
    }
  }
  return text;
}

// The first line of an export saved as UTF-16LE with its mark, as far as it
// is plain ASCII: the headers are; any other unit ends it as unknown.
std::string FirstLineOfUtf16(std::string_view bytes) {
  std::string line;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<unsigned char>(bytes[i]);
    const auto high = static_cast<unsigned char>(bytes[i + 1]);
    if (high != 0 || low >= 0x80) {
      return "\x01";  // no header holds it
    }
    if (low == '\n') {
      break;
    }
    line.push_back(static_cast<char>(low));
  }
  return line;
}

bool KnownFirstLine(std::string_view text) {
  std::string utf16Line;
  std::string_view line = text.substr(0, text.find('\n'));
  if (text.substr(0, 2) == "\xFF\xFE") {
    utf16Line = FirstLineOfUtf16(text);
    line = utf16Line;
  } else if (line.substr(0, 3) == "\xEF\xBB\xBF") {
    line.remove_prefix(3);
  }
  const std::size_t first = line.find_first_not_of(" \t");
  const std::size_t last = line.find_last_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return false;
  }
  line = line.substr(first, last - first + 1);
  return line == "REGEDIT4" || line == kHeader;
}

// Round trip: the fuzzed value (and a fuzzed value name) under the
// installation key of an otherwise well-formed export, among fuzzed lines.
void CheckRoundTrip(FuzzedDataProvider& input) {
  const std::string name = OneLine(input.ConsumeRandomLengthString(64));
  const std::string value = OneLine(input.ConsumeRandomLengthString(512));
  const std::string noise = input.ConsumeRemainingBytesAsString();
  std::string text(kHeader);
  text += "\r\n\r\n[";
  text += kInstallKey;
  text += "]\r\n";
  text += Exported(name) + "=" + Exported(value) + "\r\n";
  const RegistryFile file = RegistryFile::Parse(text + "\r\n" + noise);
  // Lines after the value may redefine it; without them it must read back.
  const RegistryFile alone = RegistryFile::Parse(text);
  const std::optional<std::string> read = alone.StringValue(kInstallKey, name);
  Require(read.has_value(), "an exported value is found");
  Require(*read == value.substr(0, value.find('\0')),
          "an exported value reads back unchanged up to its first zero");
  Require(!file.Empty(), "a well-formed key survives the lines after it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = schedconv::fuzz::AsText(data, size);
  const RegistryFile raw = RegistryFile::Parse(text);
  if (!KnownFirstLine(text)) {
    Require(raw.Empty(), "a text without a known first line holds no values");
  }
  static_cast<void>(raw.StringValue(kInstallKey, "SourceDir"));

  FuzzedDataProvider input(data, size);
  CheckRoundTrip(input);
  return 0;
}
