#pragma once
// What reaches the hub loop: clients to register and unregister, handed
// over without a buffer (the caller waits until the loop has taken it), and
// broadcasts, of which up to kBroadcastCapacity wait (a producer waits
// while that many do).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orbilune::websocket {

class Client;

struct BroadcastItem {
  // The encoded frame, sent as it is; one string shared by every member's queue.
  std::shared_ptr<const std::string> payload;
  // The room's members when the frame was stored, but its sender.
  std::vector<std::shared_ptr<Client>> members;
};

struct RegisterClient {
  std::shared_ptr<Client> client;
};
struct UnregisterClient {
  std::shared_ptr<Client> client;
};

using HubEvent = std::variant<RegisterClient, UnregisterClient, BroadcastItem>;

class HubQueue {
 public:
  static constexpr std::size_t kBroadcastCapacity = 256;

  // Each returns once the loop has acted on the value, or at close()
  // (dropped), so a registered client is in the client table when this returns.
  void registerClient(std::shared_ptr<Client> client);
  void unregisterClient(std::shared_ptr<Client> client);
  // Returns at once unless kBroadcastCapacity items wait.
  void broadcast(BroadcastItem item);

  // The loop's side: the next event; nullopt once closed. After a
  // membership event the loop calls handled(), which lets its sender go.
  std::optional<HubEvent> next();
  void handled();
  // Wakes every waiter; later calls drop their values.
  void close();

 private:
  void handOver(HubEvent event);

  std::mutex mu_;  // guards everything below
  std::condition_variable changed_;
  std::deque<HubEvent> membership_;  // handed over, not yet taken
  std::uint64_t handedOver_ = 0;
  std::uint64_t handled_ = 0;
  std::deque<BroadcastItem> broadcasts_;
  bool closed_ = false;
};

}  // namespace orbilune::websocket
