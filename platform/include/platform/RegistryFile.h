// The text that Windows' registry editor exports (REGEDIT4 or "Windows
// Registry Editor Version 5.00"), read as a store of string values. On POSIX
// this file stands in for the registry. The export may be UTF-16LE with its
// byte order mark (as the registry editor saves version 5.00), UTF-8 with or
// without a mark, or single-byte text (REGEDIT4); UTF-16 is read as UTF-8.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace schedconv::platform {

class RegistryFile {
 public:
  // Reads an export text. A text without a known first line holds no values.
  static RegistryFile Parse(std::string_view text);

  // A string value by full key path ("HKEY_CURRENT_USER\Software\...") and
  // value name, up to its first zero; key paths and value names compare
  // without regard to case.
  [[nodiscard]] std::optional<std::string> StringValue(std::string_view keyPath,
                                                       std::string_view valueName) const;

  [[nodiscard]] bool Empty() const { return keys_.empty(); }

 private:
  using Values = std::map<std::string, std::string>;  // lower-cased name -> value
  std::map<std::string, Values> keys_;                // lower-cased key path -> values
};

// The registry file is read up to this size; a larger one is not read.
inline constexpr std::size_t kRegistryFileLimit = std::size_t{16} << 20;

// Where the registry file lives: $SCHEDCONV_REGISTRY, else
// $XDG_CONFIG_HOME/schedconv/registry.reg, else ~/.config/schedconv/registry.reg.
// A variable that is set but empty counts as unset.
struct RegistryFileLocation {
  std::string path;
  std::string origin;  // which of the three it is, in words ("below XDG_CONFIG_HOME")
};
RegistryFileLocation LocateRegistryFile();
// Its path alone.
std::string RegistryFilePath();

}  // namespace schedconv::platform
