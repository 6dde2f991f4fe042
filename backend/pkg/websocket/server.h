#pragma once
// The WebSocket hub at /ws: connections, project rooms, their history, and
// the relay of frames between members. Which frames are relayed, and what
// follows, is the frame handler's to say. The network side runs on the HTTP
// server's I/O strands; one hub loop thread owns the client table's changes
// and delivers broadcasts, never waiting on a client.
//
// Lock order: mu_ before a client's own lock, and mu_ before the history's
// lock (a join replays history while holding mu_). Nothing takes them the
// other way round.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"
#include "pkg/websocket/broadcaster.h"
#include "pkg/websocket/frame_handler.h"
#include "pkg/websocket/hub_queue.h"
#include "pkg/websocket/origin_check.h"
#include "pkg/websocket/room_history.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::platform::http {
class Server;
}

namespace orbilune::websocket {

class Client;

struct ServerOptions {
  std::vector<std::string> allowedOrigins;  // server.allowed_origins
  platform::Logger logger;
  std::shared_ptr<const platform::WallClock> clock = platform::systemClock();
};

class Server final : public Broadcaster, public RoomHistory, public std::enable_shared_from_this<Server> {
 public:
  static constexpr int64_t kDefaultMaxMessageSize = 65536;

  // Starts the hub loop.
  static std::shared_ptr<Server> NewServer(ServerOptions options);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The handler for GET /ws requests the router serves (they ask for no
  // upgrade, so they get the 400 of a missing Upgrade header).
  platform::http::Handler Handle();
  // Takes over the upgrades to path of server. Call before it starts.
  void ServeUpgrades(platform::http::Server& server, std::string path = "/ws");

  platform::Result<void> BroadcastToRoom(std::string_view room, std::string frame) override;
  platform::Result<void> BroadcastFrame(std::string_view room, const WSMessage& frame) override;
  platform::Result<void> BroadcastToRoom(std::string_view room, const WSMessage& message) {
    return BroadcastFrame(room, message);
  }

  // Without a handler no frame beyond join, leave and ping is relayed.
  // Start-up sets it before the server listens.
  void SetFrameHandler(std::shared_ptr<FrameHandler> handler);

  StoredFrames Snapshot(std::string_view room) const override;
  // The texts of the room's stored frames, oldest first.
  std::vector<std::string> RoomFrames(std::string_view room) const;

  // Drops every registered client's connection (shutdown).
  void Close();
  std::size_t ClientCount() const;

  // --- used by the connections
  const platform::Logger& logger() const { return logger_; }
  int64_t maxMessageSize() const { return maxMessageSize_ > 0 ? maxMessageSize_ : kDefaultMaxMessageSize; }
  void registerClient(const std::shared_ptr<Client>& client);
  void unregisterClient(const std::shared_ptr<Client>& client);
  // One incoming data frame, decoded and acted on; frames of one client come
  // one after another.
  void handleFrame(const std::shared_ptr<Client>& client, std::string data);
  // Whether origin may open a connection; a refusal is logged.
  bool checkOrigin(std::optional<std::string_view> origin) const;

 private:
  explicit Server(ServerOptions options);

  void run();
  void joinRoom(const std::shared_ptr<Client>& client, const std::string& room);
  void leaveRoom(const std::shared_ptr<Client>& client, const std::string& room);
  void leaveAllRooms(const std::shared_ptr<Client>& client);
  void store(std::string_view room, std::shared_ptr<const StoredFrame> frame, std::shared_ptr<Client> exclude);
  void sendPong(const std::shared_ptr<Client>& client, const WSMessage& ping);
  void deliver(const BroadcastItem& item);
  std::string now() const;

  const OriginCheck originCheck_;
  const platform::Logger logger_;
  const std::shared_ptr<const platform::WallClock> clock_;
  const int64_t maxMessageSize_ = 0;  // nothing sets it: kDefaultMaxMessageSize

  mutable std::shared_mutex mu_;  // guards rooms_, clientRooms_, clients_
  std::map<std::string, std::set<std::shared_ptr<Client>>, std::less<>> rooms_;
  std::map<std::shared_ptr<Client>, std::set<std::string, std::less<>>> clientRooms_;
  std::map<std::string, std::shared_ptr<Client>, std::less<>> clients_;

  RoomHistoryStore history_;  // its own lock, after mu_
  HubQueue queue_;

  mutable std::mutex handlerMutex_;  // guards handler_
  std::shared_ptr<FrameHandler> handler_;

  // Last: the hub loop and the frame tasks end before the state above goes.
  platform::TaskGroup tasks_;
};

}  // namespace orbilune::websocket
