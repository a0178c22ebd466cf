// What the suite's registry support keeps for the process, the product whose
// installation directories are looked up, and the order in which the views
// of the machine-wide registry are asked for them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/Platform.h"

namespace schedconv::platform {

// "Software\OrvikTech\Orvik Tolvex Products\<product>", below
// HKEY_LOCAL_MACHINE, for the product TvRegInitializeProduct remembered.
std::string ProductKeyPath();

// A key path below HKEY_LOCAL_MACHINE as `view` keeps it: the 32-bit view's
// keys below Software are those of Software\WOW6432Node.
std::string KeyPathInView(std::string_view keyPath, RegistryView view);

// What one view of the registry holds under a value name.
struct MachineValue {
  enum class State {
    Missing,   // no such key or value: the next view is asked
    Found,     // a string that fits the lookup's area with its zero
    Unusable,  // there, but no string or too long: the lookup fails
  };
  State state = State::Missing;
  std::string text;
};
using MachineValueReader = std::function<MachineValue(RegistryView view)>;

// TvRegGetInstallDir over the views, 64-bit first, each read by `read`: the
// first view that holds the value gives it.
int CopyInstallDir(const MachineValueReader& read, char* buffer, std::size_t capacity,
                   RegistryView* view);

}  // namespace schedconv::platform
