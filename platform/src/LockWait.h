// The wait for a lock that another process holds, the same on every system:
// short attempts that never block, until the lock is taken or the wait is
// over. No signal is involved, so a parent that blocks or ignores one cannot
// make the wait last for ever, and a lock its holder's system dropped late
// is still found.
#pragma once

#include <algorithm>
#include <chrono>

namespace schedconv::platform {

enum class LockAttempt { Taken, Busy, Failed };

// Pauses the calling thread; each system's side defines it.
void PauseFor(std::chrono::milliseconds pause);

inline constexpr std::chrono::milliseconds kLockRetryPause{100};

// Calls `attempt` until it gives Taken or Failed, or `wait` has passed with
// it Busy (then Busy). The first attempt is made at once.
template <typename Attempt>
LockAttempt WaitForLock(Attempt&& attempt, std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::max(wait, std::chrono::milliseconds::zero());
  for (;;) {
    const LockAttempt result = attempt();
    if (result != LockAttempt::Busy) {
      return result;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      return LockAttempt::Busy;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    PauseFor(std::min(left, kLockRetryPause));
  }
}

}  // namespace schedconv::platform
