// The buffer of ReadFileHead, on both sides of the platform boundary.
#pragma once

#include <cstddef>
#include <string>

namespace schedconv::platform {

// How ReadFileHead's buffer grows: the first read takes at most 64 KiB, and
// the buffer doubles, up to the capacity, whenever a read filled it, so that
// a small file costs no buffer of the whole capacity (a registry file may
// have 16 MiB, and most have a few lines).
inline std::size_t FirstReadSize(std::size_t capacity) {
  constexpr std::size_t kFirstRead = std::size_t{64} << 10;
  return capacity < kFirstRead ? capacity : kFirstRead;
}
inline void GrowForNextRead(std::string& buffer, std::size_t filled, std::size_t capacity) {
  if (filled == buffer.size()) {
    buffer.resize(buffer.size() > capacity / 2 ? capacity : buffer.size() * 2);
  }
}

}  // namespace schedconv::platform
