#include "SuiteRegistry.h"

#include <array>
#include <cstring>
#include <string_view>

#include "platform/Platform.h"

namespace schedconv::platform {
namespace {

constexpr std::string_view kSoftwareKey = "Software\\";
constexpr std::string_view kThirtyTwoBitKey = "WOW6432Node\\";

// A 64-bit program's own view first: an installation of the suite made for
// it; then the view a 32-bit installer wrote to.
constexpr std::array<RegistryView, 2> kViewsInOrder{RegistryView::SixtyFourBit,
                                                    RegistryView::ThirtyTwoBit};

// The product code remembered by TvRegInitializeProduct, as the suite's
// registry library keeps it for the life of the process.
std::string& RememberedProduct() {
  static std::string product;
  return product;
}

}  // namespace

void TvRegInitializeProduct(const char* productCode, int /*reserved*/) {
  RememberedProduct() = productCode != nullptr ? productCode : "";
}

std::string ProductKeyPath() { return std::string(kSuiteProductsKey) + RememberedProduct(); }

std::string KeyPathInView(std::string_view keyPath, RegistryView view) {
  if (view == RegistryView::SixtyFourBit || keyPath.size() < kSoftwareKey.size()) {
    return std::string(keyPath);
  }
  return std::string(keyPath.substr(0, kSoftwareKey.size()))
      .append(kThirtyTwoBitKey)
      .append(keyPath.substr(kSoftwareKey.size()));
}

std::string_view RegistryViewText(RegistryView view) {
  return view == RegistryView::SixtyFourBit ? "the 64-bit view" : "the 32-bit view (WOW6432Node)";
}

int CopyInstallDir(const MachineValueReader& read, char* buffer, std::size_t capacity,
                   RegistryView* view) {
  for (const RegistryView candidate : kViewsInOrder) {
    const MachineValue value = read(candidate);
    if (value.state == MachineValue::State::Missing) {
      continue;
    }
    if (value.state == MachineValue::State::Unusable || value.text.size() + 1 > capacity) {
      return 0;
    }
    std::memcpy(buffer, value.text.c_str(), value.text.size() + 1);
    if (view != nullptr) {
      *view = candidate;
    }
    return 1;
  }
  return 0;
}

}  // namespace schedconv::platform
