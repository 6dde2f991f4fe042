#pragma once
// Refused sign-ins counted per peer network, so guessing passwords from one
// place stops after a few tries: 10 refusals for one e-mail or 50 in all
// within 15 minutes lock that network out until the oldest of them is older
// than the window. An IPv4 peer is counted by its address, an IPv6 peer by
// its /64 (platform::peerNetwork), so no peer can lock out another (the
// local user on loopback among them) and one host cannot spread its tries
// over the addresses of its own network. The table holds a bounded number
// of entries; a lock is never dropped to make room: the entry touched
// longest ago that locks nothing goes, and with none such a refusal that
// needs a new entry is not counted but answered as locked.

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
#include <utility>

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
  // Counts a refusal. When the table is full of locks and the refusal needs
  // an entry of its own, the whole seconds until a lock frees a place (at
  // least 1): the caller answers it as locked.
  std::optional<std::chrono::seconds> noteRefusal(std::string_view peer, std::string_view email);
  // A right password clears the count for that e-mail; the peer's total stays.
  void noteSuccess(std::string_view peer, std::string_view email);

  std::size_t entries() const;

 private:
  using TimePoint = platform::Clock::time_point;
  struct Entry;
  using Slot = std::pair<const std::string, Entry>;
  struct Entry {
    std::deque<TimePoint> refusals;  // oldest first, at most limit
    std::size_t limit = 0;
    std::list<Slot*>::iterator age;
  };
  // Drops the refusals older than the window; the time when the entry
  // frees again if it is at its limit.
  std::optional<TimePoint> lockedUntil(Entry& entry, TimePoint now) const;
  std::optional<TimePoint> lockedUntil(const std::string& key, TimePoint now);
  // Drops the entry touched longest ago that locks nothing, except keep;
  // false when every other entry is a lock, with the soonest end of one in
  // soonest.
  bool dropOldestUnlocked(const Slot* keep, TimePoint now, TimePoint& soonest);
  void erase(Slot& slot);

  const std::shared_ptr<const platform::SteadyClock> clock_;
  const SignInLimitOptions options_;
  mutable std::mutex entriesMu_;  // guards entries_ and ages_
  std::unordered_map<std::string, Entry> entries_;
  std::list<Slot*> ages_;  // the entries, touched longest ago first (the nodes of entries_ do not move)
};

}  // namespace orbilune::service::workspace::access
