#pragma once
// The WebSocket hub at /ws: the connections' side over the rooms (rooms.h),
// and the relay of frames between members. Which frames are relayed, and
// what follows, is the frame handler's to say; both are given at
// construction. The network side runs on the HTTP server's I/O strands.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"
#include "pkg/websocket/broadcaster.h"
#include "pkg/websocket/client.h"
#include "pkg/websocket/frame_handler.h"
#include "pkg/websocket/origin_check.h"
#include "pkg/websocket/room_history.h"
#include "pkg/websocket/rooms.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::platform::http {
class Server;
}

namespace orbilune::websocket {

struct ServerOptions {
  std::vector<std::string> allowedOrigins;  // server.allowed_origins
  platform::Logger logger;
  std::shared_ptr<const platform::WallClock> clock;
  // The rooms the connections join and broadcasts reach; none: the hub
  // makes its own.
  std::shared_ptr<Rooms> rooms;
  // Without a handler no frame beyond join, leave and ping is relayed.
  std::shared_ptr<FrameHandler> frameHandler;
  // The handler acts on relayed frames on frameWorkers threads; up to
  // frameQueue more frames wait, across every room. A frame past that is
  // still stored and relayed, and its sender gets the busy reply.
  std::size_t frameWorkers = 16;
  std::size_t frameQueue = 64;
};

// The reply to the sender of a frame the handler had no room for.
inline constexpr std::string_view kBusyText = "server busy, try again";
inline constexpr std::string_view kBusyCode = "SERVER_BUSY";
// The AI reply to the sender of a join, or of a frame that would join it,
// past the rooms one connection may be in (kMaxRoomsPerClient).
inline constexpr std::string_view kTooManyRoomsText = "too many rooms on one connection, leave one first";
inline constexpr std::string_view kTooManyRoomsCode = "TOO_MANY_ROOMS";

class Server final : public Broadcaster,
                     public RoomHistory,
                     public ClientHub,
                     public std::enable_shared_from_this<Server> {
 public:
  // Starts the rooms' loop when the hub makes its own rooms.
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

  StoredFrames Snapshot(std::string_view room) const override;
  // The texts of the room's stored frames, oldest first.
  std::vector<std::string> RoomFrames(std::string_view room) const;

  // Drops every registered client's connection (shutdown).
  void Close();
  std::size_t ClientCount() const;

  // --- used by the connections
  const platform::Logger& logger() const override { return logger_; }
  int64_t maxMessageSize() const override {
    return maxMessageSize_ > 0 ? maxMessageSize_ : kDefaultMaxMessageSize;
  }
  void registerClient(const std::shared_ptr<Client>& client) { rooms_->registerClient(client); }
  void unregisterClient(const std::shared_ptr<Client>& client) override { rooms_->unregisterClient(client); }
  void handleFrame(const std::shared_ptr<Client>& client, std::string data) override;
  // Whether origin may open a connection; a refusal is logged.
  bool checkOrigin(std::optional<std::string_view> origin) const;

 private:
  explicit Server(ServerOptions options);

  void sendPong(const std::shared_ptr<Client>& client, const WSMessage& ping);
  void sendBusy(const std::shared_ptr<Client>& client, const WSMessage& refused);
  void sendTooManyRooms(const std::shared_ptr<Client>& client, const WSMessage& refused);
  std::string now() const;

  const OriginCheck originCheck_;
  const platform::Logger logger_;
  const std::shared_ptr<const platform::WallClock> clock_;
  const int64_t maxMessageSize_ = 0;  // nothing sets it: kDefaultMaxMessageSize
  const std::shared_ptr<Rooms> rooms_;
  const std::shared_ptr<FrameHandler> handler_;
  const std::size_t maxFramesInFlight_;          // workers + queue
  std::atomic<std::size_t> framesInFlight_{0};  // running or waiting

  // Last: the frame tasks end before the state above goes.
  platform::TaskGroup tasks_;
};

}  // namespace orbilune::websocket
