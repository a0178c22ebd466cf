// Every registry value the program reads, with its key and what it holds:
// the one list that the usage shows, and that the manual page and the
// README's table of the configuration repeat.
#pragma once

#include <string>
#include <vector>

namespace schedconv {

struct RegistryValue {
  std::string key;  // the whole key, root first ("HKEY_CURRENT_USER\Software\...")
  std::string name;
  std::string meaning;
};

// In the order they are shown, the values of one key together.
std::vector<RegistryValue> RegistryValues();

}  // namespace schedconv
