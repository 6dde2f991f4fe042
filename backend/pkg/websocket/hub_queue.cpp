/*
 * Passes membership changes and broadcasts to one loop under a single mutex and condition
 * variable. A membership caller blocks until the loop reports its event handled, a broadcaster
 * only while the queue is full. The loop alternates next() with, after membership events alone,
 * handled().
 */
#include "pkg/websocket/hub_queue.h"

namespace orbilune::websocket {

void HubQueue::registerClient(std::shared_ptr<Client> client) { handOver(RegisterClient{std::move(client)}); }

void HubQueue::unregisterClient(std::shared_ptr<Client> client) { handOver(UnregisterClient{std::move(client)}); }

void HubQueue::handOver(HubEvent event) {
  std::unique_lock lk(mu_);
  if (closed_) return;
  membership_.push_back(std::move(event));
  // With handledOver_ at 4 this caller gets ticket 5 and leaves once handled_ reaches 5.
  const std::uint64_t ticket = ++handedOver_;
  changed_.notify_all();
  // The loop handles membership events in order, so ticket n is done once n are.
  changed_.wait(lk, [&] { return closed_ || handled_ >= ticket; });
}

void HubQueue::broadcast(BroadcastItem item) {
  std::unique_lock lk(mu_);
  changed_.wait(lk, [&] { return closed_ || broadcasts_.size() < kBroadcastCapacity; });
  if (closed_) return;
  broadcasts_.push_back(std::move(item));
  changed_.notify_all();
}

std::optional<HubEvent> HubQueue::next() {
  std::unique_lock lk(mu_);
  changed_.wait(lk, [&] { return closed_ || !membership_.empty() || !broadcasts_.empty(); });
  if (closed_) return std::nullopt;
  std::optional<HubEvent> event;
  // Membership goes first, so it can overtake broadcasts queued earlier.
  if (!membership_.empty()) {
    event.emplace(std::move(membership_.front()));
    membership_.pop_front();
  } else {
    event.emplace(std::move(broadcasts_.front()));
    broadcasts_.pop_front();
  }
  // The pop may have freed a place that a blocked broadcast() waits for.
  changed_.notify_all();
  return event;
}

void HubQueue::handled() {
  {
    std::lock_guard lk(mu_);
    ++handled_;
  }
  changed_.notify_all();
}

void HubQueue::close() {
  {
    std::lock_guard lk(mu_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace orbilune::websocket
