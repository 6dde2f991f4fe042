#pragma once
// The hub's rooms: which connection is in which room, each room's history,
// and one loop thread that owns the client table's changes and delivers
// broadcasts, never waiting on a client. The rest of the server speaks to
// the rooms through this (Broadcaster, RoomHistory); it is built before the
// connections' side (server.h), so what acts on relayed frames can hold it
// and be handed to that side at construction.
//
// Lock order: mu_ before a client's own lock, and mu_ before the history's
// lock (a join replays history and holds the room while holding mu_).
// Nothing takes them the other way round.

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"
#include "pkg/websocket/broadcaster.h"
#include "pkg/websocket/hub_queue.h"
#include "pkg/websocket/room_history.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::websocket {

class Client;
class WriterWakes;

// Well above what the app gathers: it never leaves a room in a session.
inline constexpr std::size_t kMaxRoomsPerClient = 1000;

struct RoomsOptions {
  // The history bytes kept across rooms (RoomHistoryStore::kDefaultMaxBytes).
  std::size_t historyBytes = RoomHistoryStore::kDefaultMaxBytes;
  // The rooms one connection may be in at once.
  std::size_t maxRoomsPerClient = kMaxRoomsPerClient;
};

class Rooms final : public Broadcaster, public RoomHistory, public RoomPins {
 public:
  // Starts the delivery loop.
  explicit Rooms(platform::Logger logger, RoomsOptions options = {});
  ~Rooms() override;
  Rooms(const Rooms&) = delete;
  Rooms& operator=(const Rooms&) = delete;

  platform::Result<void> BroadcastToRoom(std::string_view room, std::string frame) override;
  platform::Result<void> BroadcastFrame(std::string_view room, const WSMessage& frame) override;
  StoredFrames Snapshot(std::string_view room) const override;
  std::shared_ptr<const StoredFrames> SharedSnapshot(std::string_view room) const override;
  // Holds the room's history while the value lives (a run under way); a
  // room with members is held by them.
  std::shared_ptr<void> Pin(std::string_view room) override;
  // The history's own count of the bytes it keeps, and its cap.
  std::size_t HistoryBytes() const;
  std::size_t HistoryByteCap() const;
  // The texts of the room's stored frames, oldest first.
  std::vector<std::string> RoomFrames(std::string_view room) const;

  // Drops every registered client's connection (shutdown).
  void Close();
  std::size_t ClientCount() const;

  // --- used by the hub's connections
  void registerClient(const std::shared_ptr<Client>& client);
  void unregisterClient(const std::shared_ptr<Client>& client);
  // Joining replays the room's history to the client. False, and nothing
  // changes, when the room would be one more than the client may be in.
  [[nodiscard]] bool joinRoom(const std::shared_ptr<Client>& client, const std::string& room);
  void leaveRoom(const std::shared_ptr<Client>& client, const std::string& room);
  // Stores frame in the room's history and queues it for every member but
  // exclude (which may be null).
  void store(std::string_view room, std::shared_ptr<const StoredFrame> frame, std::shared_ptr<Client> exclude);

 private:
  void run();
  void leaveAllRooms(const std::shared_ptr<Client>& client);
  void deliver(const BroadcastItem& item);

  const platform::Logger logger_;
  const std::size_t maxRoomsPerClient_;

  mutable std::shared_mutex mu_;  // guards rooms_, clientRooms_, clients_
  std::map<std::string, std::set<std::shared_ptr<Client>>, std::less<>> rooms_;
  std::map<std::shared_ptr<Client>, std::set<std::string, std::less<>>> clientRooms_;
  std::map<std::string, std::shared_ptr<Client>, std::less<>> clients_;

  // Its own lock, after mu_; shared with the pins handed out.
  const std::shared_ptr<RoomHistoryStore> history_;
  HubQueue queue_;
  const std::shared_ptr<WriterWakes> wakes_;  // the members' wake-ups of each broadcast

  // Last: the loop ends before the state above goes.
  platform::TaskGroup tasks_;
};

}  // namespace orbilune::websocket
