/*
 * Keeps the times of refused sign-ins under two keys, one for the network with the e-mail and one
 * for the network alone, and derives a lock from them whenever it is asked. A refusal is noted
 * under both keys, a success removes only the first, and a lookup reports the later end of the
 * two. The map holds the entries and the age list orders them by their last refusal, so both
 * change together under one mutex. A lookup does not renew an entry's age.
 */
#include "internal/service/workspace/access/sign_in_limits.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pkg/platform/host.h"

namespace orbilune::service::workspace::access {

namespace {

// A NUL cannot occur in a network's text, so the two kinds of key never meet.
std::string peerKey(std::string_view network) { return std::string(network); }
std::string pairKey(std::string_view network, std::string_view email) {
  std::string key(network);
  key += '\0';
  key += email;
  return key;
}

// Rounds up, so a caller who waits that long is not early: 899.2 seconds left gives 900, and
// nothing left still gives 1.
std::chrono::seconds wholeSecondsUntil(platform::Clock::time_point until, platform::Clock::time_point now) {
  return std::max(std::chrono::ceil<std::chrono::seconds>(until - now), std::chrono::seconds(1));
}

}  // namespace

SignInLimits::SignInLimits(std::shared_ptr<const platform::SteadyClock> clock, SignInLimitOptions options)
    : clock_(std::move(clock)), options_(options) {}

std::optional<SignInLimits::TimePoint> SignInLimits::lockedUntil(Entry& entry, TimePoint now) const {
  auto& refusals = entry.refusals;
  while (!refusals.empty() && refusals.front() + options_.window <= now) refusals.pop_front();
  // The empty check comes first because a limit of 0 would otherwise reach front() on an empty
  // deque.
  if (refusals.empty() || refusals.size() < entry.limit) return std::nullopt;
  // One place frees when the oldest refusal leaves the window.
  return refusals.front() + options_.window;
}

std::optional<SignInLimits::TimePoint> SignInLimits::lockedUntil(const std::string& key, TimePoint now) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  const auto until = lockedUntil(it->second, now);
  if (it->second.refusals.empty()) erase(*it);
  return until;
}

// The list node goes first, as slot lives in the map node and is gone after the second erase.
void SignInLimits::erase(Slot& slot) {
  ages_.erase(slot.second.age);
  entries_.erase(entries_.find(slot.first));
}

bool SignInLimits::dropOldestUnlocked(const Slot* keep, TimePoint now, TimePoint& soonest) {
  for (Slot* slot : ages_) {
    if (slot == keep) continue;
    if (const auto until = lockedUntil(slot->second, now)) {
      soonest = std::min(soonest, *until);
      continue;
    }
    // Erasing ends the validity of the loop's iterator, so the method returns at once.
    erase(*slot);
    return true;
  }
  return false;
}

std::optional<std::chrono::seconds> SignInLimits::lockedFor(std::string_view peer, std::string_view email) {
  const TimePoint now = clock_->now();
  const std::string network = platform::peerNetwork(peer);
  std::lock_guard lock(entriesMu_);
  std::optional<TimePoint> until = lockedUntil(pairKey(network, email), now);
  if (const auto all = lockedUntil(peerKey(network), now)) until = std::max(until.value_or(*all), *all);
  if (!until) return std::nullopt;
  return wholeSecondsUntil(*until, now);
}

std::optional<std::chrono::seconds> SignInLimits::noteRefusal(std::string_view peer, std::string_view email) {
  const TimePoint now = clock_->now();
  const std::string network = platform::peerNetwork(peer);
  const std::array<std::pair<std::string, std::size_t>, 2> keys = {
      std::pair{pairKey(network, email), options_.perEmail}, std::pair{peerKey(network), options_.perPeer}};
  std::lock_guard lock(entriesMu_);

  // Entries already there go to the back first: making room for the other
  // key passes over them.
  std::array<Slot*, 2> slots{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (const auto it = entries_.find(keys[i].first); it != entries_.end()) {
      slots[i] = &*it;
      ages_.splice(ages_.end(), ages_, it->second.age);
    }
  }
  std::optional<TimePoint> full;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (slots[i]) continue;
    TimePoint soonest = TimePoint::max();
    // The other key's slot is kept out of the search: one made a moment ago holds no refusal yet
    // and would pass for unlocked.
    if (entries_.size() >= options_.maxEntries && !dropOldestUnlocked(slots[1 - i], now, soonest)) {
      // No other lock was seen, as with maxEntries 1, so a full window is the answer.
      const TimePoint frees = soonest == TimePoint::max() ? now + options_.window : soonest;
      full = std::min(full.value_or(frees), frees);
      continue;
    }
    Slot& slot = *entries_.emplace(keys[i].first, Entry{.refusals = {}, .limit = keys[i].second, .age = {}}).first;
    slot.second.age = ages_.insert(ages_.end(), &slot);
    slots[i] = &slot;
  }
  // A key that found no place is skipped while the other is still counted, so a refusal can be
  // answered as locked and yet add to one count.
  for (Slot* slot : slots) {
    if (!slot) continue;
    auto& refusals = slot->second.refusals;
    while (!refusals.empty() && refusals.front() + options_.window <= now) refusals.pop_front();
    refusals.push_back(now);
    // Only the newest `limit` decide when the key frees again.
    while (refusals.size() > slot->second.limit) refusals.pop_front();
  }
  if (!full) return std::nullopt;
  return wholeSecondsUntil(*full, now);
}

void SignInLimits::noteSuccess(std::string_view peer, std::string_view email) {
  const std::string network = platform::peerNetwork(peer);
  std::lock_guard lock(entriesMu_);
  if (const auto it = entries_.find(pairKey(network, email)); it != entries_.end()) erase(*it);
}

std::size_t SignInLimits::entries() const {
  std::lock_guard lock(entriesMu_);
  return entries_.size();
}

}  // namespace orbilune::service::workspace::access
