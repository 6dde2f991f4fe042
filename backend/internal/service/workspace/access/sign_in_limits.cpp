#include "internal/service/workspace/access/sign_in_limits.h"

#include <algorithm>
#include <utility>

namespace orbilune::service::workspace::access {

namespace {

// A NUL cannot occur in a peer address, so the two kinds of key never meet.
std::string peerKey(std::string_view peer) { return std::string(peer); }
std::string pairKey(std::string_view peer, std::string_view email) {
  std::string key(peer);
  key += '\0';
  key += email;
  return key;
}

}  // namespace

SignInLimits::SignInLimits(std::shared_ptr<const platform::SteadyClock> clock, SignInLimitOptions options)
    : clock_(std::move(clock)), options_(options) {}

std::optional<SignInLimits::TimePoint> SignInLimits::lockedUntil(const std::string& key, std::size_t limit,
                                                                 TimePoint now) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  auto& refusals = it->second.refusals;
  while (!refusals.empty() && refusals.front() + options_.window <= now) refusals.pop_front();
  if (refusals.empty()) {
    ages_.erase(it->second.age);
    entries_.erase(it);
    return std::nullopt;
  }
  if (refusals.size() < limit) return std::nullopt;
  // One place frees when the oldest refusal leaves the window.
  return refusals.front() + options_.window;
}

std::optional<std::chrono::seconds> SignInLimits::lockedFor(std::string_view peer, std::string_view email) {
  const TimePoint now = clock_->now();
  std::lock_guard lock(entriesMu_);
  std::optional<TimePoint> until = lockedUntil(pairKey(peer, email), options_.perEmail, now);
  if (const auto all = lockedUntil(peerKey(peer), options_.perPeer, now)) until = std::max(until.value_or(*all), *all);
  if (!until) return std::nullopt;
  const auto left = std::chrono::ceil<std::chrono::seconds>(*until - now);
  return std::max(left, std::chrono::seconds(1));
}

void SignInLimits::note(const std::string& key, std::size_t limit, TimePoint now) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= options_.maxEntries && !ages_.empty()) {
      entries_.erase(ages_.front());
      ages_.pop_front();
    }
    ages_.push_back(key);
    it = entries_.emplace(key, Entry{.refusals = {}, .age = std::prev(ages_.end())}).first;
  } else {
    ages_.splice(ages_.end(), ages_, it->second.age);
  }
  auto& refusals = it->second.refusals;
  while (!refusals.empty() && refusals.front() + options_.window <= now) refusals.pop_front();
  refusals.push_back(now);
  // Only the newest `limit` decide when the key frees again.
  while (refusals.size() > limit) refusals.pop_front();
}

void SignInLimits::noteRefusal(std::string_view peer, std::string_view email) {
  const TimePoint now = clock_->now();
  std::lock_guard lock(entriesMu_);
  note(pairKey(peer, email), options_.perEmail, now);
  note(peerKey(peer), options_.perPeer, now);
}

void SignInLimits::noteSuccess(std::string_view peer, std::string_view email) {
  std::lock_guard lock(entriesMu_);
  const auto it = entries_.find(pairKey(peer, email));
  if (it == entries_.end()) return;
  ages_.erase(it->second.age);
  entries_.erase(it);
}

std::size_t SignInLimits::entries() const {
  std::lock_guard lock(entriesMu_);
  return entries_.size();
}

}  // namespace orbilune::service::workspace::access
