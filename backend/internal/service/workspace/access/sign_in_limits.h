#pragma once
// Refused sign-ins counted per peer address, so guessing passwords from one
// address stops after a few tries: 10 refusals for one e-mail or 50 in all
// within 15 minutes lock that address out until the oldest of them is older
// than the window. Counts are kept per address, so no peer can lock out
// another (the local user on loopback among them). The table holds a
// bounded number of entries; past it the one touched longest ago goes.

#include <chrono>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pkg/platform/steady_clock.h"

namespace orbilune::service::workspace::access {

struct SignInLimitOptions {
  std::size_t perEmail = 10;
  std::size_t perPeer = 50;
  std::chrono::seconds window = std::chrono::minutes(15);
  std::size_t maxEntries = 10'000;
};

class SignInLimits {
 public:
  explicit SignInLimits(std::shared_ptr<const platform::SteadyClock> clock, SignInLimitOptions options = {});
  SignInLimits(const SignInLimits&) = delete;
  SignInLimits& operator=(const SignInLimits&) = delete;

  // The whole seconds until peer may try email again (at least 1); none
  // while it may. email as sign-in normalises it.
  std::optional<std::chrono::seconds> lockedFor(std::string_view peer, std::string_view email);
  void noteRefusal(std::string_view peer, std::string_view email);
  // A right password clears the count for that e-mail; the peer's total stays.
  void noteSuccess(std::string_view peer, std::string_view email);

  std::size_t entries() const;

 private:
  using TimePoint = platform::Clock::time_point;
  struct Entry {
    std::deque<TimePoint> refusals;  // oldest first, at most the key's limit
    std::list<std::string>::iterator age;
  };
  // Drops refusals older than the window; the time when the key frees
  // again if it is at its limit.
  std::optional<TimePoint> lockedUntil(const std::string& key, std::size_t limit, TimePoint now);
  void note(const std::string& key, std::size_t limit, TimePoint now);

  const std::shared_ptr<const platform::SteadyClock> clock_;
  const SignInLimitOptions options_;
  mutable std::mutex entriesMu_;  // guards entries_ and ages_
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> ages_;  // keys, touched longest ago first
};

}  // namespace orbilune::service::workspace::access
