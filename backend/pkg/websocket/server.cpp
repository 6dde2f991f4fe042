/*
 * Decides what becomes of each frame a connection sends: answered, used to change membership,
 * relayed, or dropped. A relayed frame is decoded once, stored and queued for the room's other
 * members through Rooms, then offered to the frame handler on a bounded set of worker threads.
 * Only that last step is refused under load, and by then the room already has the frame. Pongs and
 * refusals go straight to the sender, past the rooms, while broadcasts, snapshots, closing and
 * counting are forwarded to Rooms.
 */
#include "pkg/websocket/server.h"

#include <algorithm>

#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/text.h"
#include "pkg/websocket/client.h"

namespace orbilune::websocket {

using platform::Result;

std::shared_ptr<Server> Server::NewServer(ServerOptions options) {
  return std::shared_ptr<Server>(new Server(std::move(options)));
}

Server::Server(ServerOptions options)
    : originCheck_(std::move(options.allowedOrigins)),
      logger_(std::move(options.logger)),
      clock_(platform::requireClock(std::move(options.clock), "websocket::Server")),
      rooms_(options.rooms ? std::move(options.rooms) : std::make_shared<Rooms>(logger_)),
      handler_(std::move(options.frameHandler)),
      maxFramesInFlight_(std::max<std::size_t>(options.frameWorkers, 1) + options.frameQueue),
      tasks_(logger_, {.maxThreads = std::max<std::size_t>(options.frameWorkers, 1)}) {}

// Each frame task holds a bare this and counts down framesInFlight_, so the tasks must end while
// the members still exist.
Server::~Server() { tasks_.shutdown(); }

platform::http::Handler Server::Handle() {
  // Captures a copy of the logger and not this, so the handler does not depend on the hub's
  // lifetime.
  return [log = logger_](platform::http::Ctx& c) -> Result<void> {
    const std::string upgrade(c.header("Upgrade").value_or(""));
    log.debug().str("url", c.path()).str("upgrade", upgrade).msg("WS Handle called");
    if (!asksForWebSocket(upgrade)) {
      log.warn().str("upgrade", upgrade).msg("WS Handle: missing upgrade header");
      return platform::fail(platform::http::httpError(400, "expected websocket upgrade"));
    }
    // Upgrade without the Connection token: the router has it, not the hub.
    const auto err = platform::http::httpError(400, "Bad Request");
    log.error().err(err).msg("WS Handle: upgrade failed");
    return platform::fail(err);
  };
}

bool Server::checkOrigin(std::optional<std::string_view> origin) const {
  if (originCheck_.allows(origin)) return true;
  // A missing origin and an empty one reach the check as different values, but both are logged as
  // an empty string.
  logger_.warn().str("origin", origin.value_or("")).msg("WebSocket origin rejected");
  return false;
}

Result<void> Server::BroadcastToRoom(std::string_view room, std::string frame) {
  return rooms_->BroadcastToRoom(room, std::move(frame));
}

Result<void> Server::BroadcastFrame(std::string_view room, const WSMessage& frame) {
  return rooms_->BroadcastFrame(room, frame);
}

StoredFrames Server::Snapshot(std::string_view room) const { return rooms_->Snapshot(room); }

std::vector<std::string> Server::RoomFrames(std::string_view room) const { return rooms_->RoomFrames(room); }

// Reaches every client registered in rooms_, even when those rooms were passed in. Frame tasks
// already started are not ended here; the destructor does that.
void Server::Close() { rooms_->Close(); }

std::size_t Server::ClientCount() const { return rooms_->ClientCount(); }

void Server::handleFrame(const std::shared_ptr<Client>& client, std::string data) {
  auto decoded = decodeWSMessage(data);
  if (!decoded) {
    logger_.debug().err(decoded.error()).str("client", client->id()).str("data", data).msg("malformed message");
    return;
  }
  const WSMessage& m = *decoded;
  logger_.info()
      .str("client", client->id())
      .str("type", m.Type)
      .str("room", m.Room)
      .i64("contentLen", static_cast<int64_t>(m.Content.size()))
      .msg("incoming message");

  // Comes before the room check because a ping needs no room.
  if (m.Type == "ping") return sendPong(client, m);
  if (m.Room.empty()) return;
  if (m.Type == "join") {
    if (!rooms_->joinRoom(client, m.Room)) sendTooManyRooms(client, m);
    return;
  }
  if (m.Type == "leave") return rooms_->leaveRoom(client, m.Room);
  // Comes before the implicit join, so a type that is not relayed cannot make its sender a member.
  if (!handler_ || !handler_->Relays(m.Type)) return;

  // The sender joins first when it is not in the room; the others get the
  // sender's bytes unchanged, unknown keys included. A frame that cannot
  // join its sender goes nowhere.
  if (!client->inRoom(m.Room) && !rooms_->joinRoom(client, m.Room)) return sendTooManyRooms(client, m);
  // m refers into decoded, which the next line moves from. The room is copied first, and later
  // code reads the message through stored.
  const std::string room = m.Room;
  auto stored = std::make_shared<const StoredFrame>(StoredFrame{std::move(data), std::move(*decoded)});
  rooms_->store(room, stored, client);
  // fetch_add returns the count before this frame. With 16 workers and a queue of 64, the 80th
  // frame in flight sees 79 and goes on; the next sees 80, takes its increment back and is
  // refused.
  if (framesInFlight_.fetch_add(1, std::memory_order_acq_rel) >= maxFramesInFlight_) {
    framesInFlight_.fetch_sub(1, std::memory_order_acq_rel);
    logger_.warn().str("client", client->id()).str("type", stored->message->Type).str("room", room).msg("frame refused: server busy");
    return sendBusy(client, *stored->message);
  }
  // The task holds the stored frame itself; nothing of it is copied.
  const bool started = tasks_.spawn([this, handler = handler_, id = client->id(), stored](const platform::Context& ctx) {
    // The slot is held from admission until the handler ends, so time spent waiting for a worker
    // counts too.
    struct Done {
      std::atomic<std::size_t>& n;
      ~Done() { n.fetch_sub(1, std::memory_order_acq_rel); }
    } done{framesInFlight_};  // also when the handler throws
    handler->OnFrame(ctx, id, *stored->message);
  });
  // A task that never started never runs Done, so its slot is given back here.
  if (!started) framesInFlight_.fetch_sub(1, std::memory_order_acq_rel);
}

// Shaped as the dialogue's error replies ({"content","errorCode"} in the
// payload), to the sender alone and not stored.
void Server::sendBusy(const std::shared_ptr<Client>& client, const WSMessage& refused) {
  WSMessage busy;
  busy.Type = "error";
  busy.Room = refused.Room;
  busy.Content = std::string(kBusyText);
  // The constants go into the JSON unescaped, so they must hold no quotes, backslashes or control
  // characters.
  busy.Payload = R"({"content":")" + std::string(kBusyText) + R"(","errorCode":")" + std::string(kBusyCode) + R"("})";
  busy.Seq = refused.Seq;
  busy.Time = now();
  client->tryPush(encodeWSMessage(busy));
}

// An AI reply as the dialogue's error replies are, to the sender alone and
// not stored: the app shows it in the room it asked for.
void Server::sendTooManyRooms(const std::shared_ptr<Client>& client, const WSMessage& refused) {
  logger_.warn().str("client", client->id()).str("type", refused.Type).str("room", refused.Room).msg("frame refused: too many rooms");
  WSMessage reply;
  reply.Type = "ai_reply";
  reply.Room = refused.Room;
  reply.From = "协调者";
  reply.Content = std::string(kTooManyRoomsText);
  // Built from the refused frame's seq: 7 gives ai-7, and a frame sent without one gives ai-0.
  reply.ID = "ai-" + std::to_string(refused.Seq);
  reply.Payload = R"({"content":")" + std::string(kTooManyRoomsText) + R"(","errorCode":")" +
                  std::string(kTooManyRoomsCode) + R"("})";
  reply.Seq = refused.Seq;
  reply.Time = now();
  client->tryPush(encodeWSMessage(reply));
}

// The ping's room is not copied, so the pong's room is empty even when the ping named one. Seq is
// echoed, as 0 when the ping had none.
void Server::sendPong(const std::shared_ptr<Client>& client, const WSMessage& ping) {
  WSMessage pong;
  pong.Type = "pong";
  pong.Seq = ping.Seq;
  pong.Time = now();
  client->tryPush(encodeWSMessage(pong));
}

std::string Server::now() const { return platform::rfc3339UTC(clock_->now()); }

}  // namespace orbilune::websocket
