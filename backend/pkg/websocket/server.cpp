#include "pkg/websocket/server.h"

#include <variant>

#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/json/util.h"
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
      clock_(options.clock ? std::move(options.clock) : platform::systemClock()),
      tasks_(logger_) {
  tasks_.spawn([this](const platform::Context&) { run(); });
}

// The loop ends when its queue closes, not with the group's context.
Server::~Server() {
  queue_.close();
  tasks_.shutdown();
}

platform::http::Handler Server::Handle() {
  return [log = logger_](platform::http::Ctx& c) -> Result<void> {
    const std::string upgrade(c.header("Upgrade").value_or(""));
    log.debug().str("url", c.path()).str("upgrade", upgrade).msg("WS Handle called");
    if (upgrade != "websocket") {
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
  logger_.warn().str("origin", origin.value_or("")).msg("WebSocket origin rejected");
  return false;
}

// Text from elsewhere is read once here, which also checks that it is JSON;
// JSON of another shape is stored without a message.
Result<void> Server::BroadcastToRoom(std::string_view room, std::string frame) {
  std::optional<WSMessage> message;
  if (auto decoded = decodeWSMessage(frame)) {
    message = std::move(*decoded);
  } else if (!platform::json::isValidJson(frame)) {
    return platform::fail("websocket: broadcast frame is not JSON: " + platform::json::syntaxError(frame));
  }
  store(room, std::make_shared<const StoredFrame>(StoredFrame{std::move(frame), std::move(message)}), nullptr);
  return {};
}

Result<void> Server::BroadcastFrame(std::string_view room, const WSMessage& frame) {
  store(room, std::make_shared<const StoredFrame>(StoredFrame{encodeWSMessage(frame), frame}), nullptr);
  return {};
}

void Server::SetFrameHandler(std::shared_ptr<FrameHandler> handler) {
  std::lock_guard lk(handlerMutex_);
  handler_ = std::move(handler);
}

StoredFrames Server::Snapshot(std::string_view room) const { return history_.Snapshot(room); }

std::vector<std::string> Server::RoomFrames(std::string_view room) const {
  std::vector<std::string> texts;
  for (const auto& frame : history_.Snapshot(room)) texts.push_back(frame->text);
  return texts;
}

void Server::Close() {
  std::shared_lock lk(mu_);
  for (const auto& [id, client] : clients_) client->closeConnection();
}

std::size_t Server::ClientCount() const {
  std::shared_lock lk(mu_);
  return clients_.size();
}

void Server::registerClient(const std::shared_ptr<Client>& client) { queue_.registerClient(client); }

void Server::unregisterClient(const std::shared_ptr<Client>& client) { queue_.unregisterClient(client); }

void Server::run() {
  while (auto event = queue_.next()) {
    if (auto* reg = std::get_if<RegisterClient>(&*event)) {
      {
        std::unique_lock lk(mu_);
        clients_[reg->client->id()] = reg->client;
      }
      logger_.debug().str("client", reg->client->id()).msg("client registered");
      queue_.handled();
    } else if (auto* unreg = std::get_if<UnregisterClient>(&*event)) {
      bool known = false;
      {
        std::unique_lock lk(mu_);
        const auto it = clients_.find(unreg->client->id());
        known = it != clients_.end() && it->second == unreg->client;
        if (known) clients_.erase(it);
      }
      if (known) {
        leaveAllRooms(unreg->client);
        unreg->client->closeOutbound();
        logger_.debug().str("client", unreg->client->id()).msg("client unregistered");
      }
      queue_.handled();
    } else {
      deliver(std::get<BroadcastItem>(*event));
    }
  }
}

// Delivery happens outside the lock and never waits: a full queue loses the
// frame for that member alone.
void Server::deliver(const BroadcastItem& item) {
  std::vector<std::shared_ptr<Client>> members;
  {
    std::shared_lock lk(mu_);
    const auto it = rooms_.find(item.room);
    if (it == rooms_.end()) return;
    members.assign(it->second.begin(), it->second.end());
  }
  for (const auto& member : members) {
    if (member != item.exclude) member->tryPush(item.payload);
  }
}

void Server::joinRoom(const std::shared_ptr<Client>& client, const std::string& room) {
  std::unique_lock lk(mu_);
  rooms_[room].insert(client);
  clientRooms_[client].insert(room);
  client->addRoom(room);
  logger_.debug().str("client", client->id()).str("room", room).msg("client joined room");
  for (const auto& frame : history_.Snapshot(room)) client->tryPush(frame->text);
}

void Server::leaveRoom(const std::shared_ptr<Client>& client, const std::string& room) {
  std::unique_lock lk(mu_);
  if (const auto it = rooms_.find(room); it != rooms_.end()) {
    it->second.erase(client);
    if (it->second.empty()) rooms_.erase(it);
  }
  if (const auto it = clientRooms_.find(client); it != clientRooms_.end()) it->second.erase(room);
  client->removeRoom(room);
  logger_.debug().str("client", client->id()).str("room", room).msg("client left room");
}

void Server::leaveAllRooms(const std::shared_ptr<Client>& client) {
  std::unique_lock lk(mu_);
  if (const auto entry = clientRooms_.find(client); entry != clientRooms_.end()) {
    for (const auto& room : entry->second) {
      if (const auto it = rooms_.find(room); it != rooms_.end()) {
        it->second.erase(client);
        if (it->second.empty()) rooms_.erase(it);
      }
    }
    clientRooms_.erase(entry);
  }
  client->clearRooms();
}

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

  if (m.Type == "ping") return sendPong(client, m);
  if (m.Room.empty()) return;
  if (m.Type == "join") return joinRoom(client, m.Room);
  if (m.Type == "leave") return leaveRoom(client, m.Room);

  std::shared_ptr<FrameHandler> handler;
  {
    std::lock_guard lk(handlerMutex_);
    handler = handler_;
  }
  if (!handler || !handler->Relays(m.Type)) return;

  // The sender joins first when it is not in the room; the others get the
  // sender's bytes unchanged, unknown keys included.
  if (!client->inRoom(m.Room)) joinRoom(client, m.Room);
  const std::string room = m.Room;
  auto stored = std::make_shared<const StoredFrame>(StoredFrame{std::move(data), std::move(*decoded)});
  store(room, stored, client);
  tasks_.spawn([handler = std::move(handler), id = client->id(), stored = std::move(stored)](
                   const platform::Context& ctx) { handler->OnFrame(ctx, id, *stored->message); });
}

void Server::store(std::string_view room, std::shared_ptr<const StoredFrame> frame, std::shared_ptr<Client> exclude) {
  std::string payload = frame->text;
  history_.save(room, std::move(frame));
  queue_.broadcast(BroadcastItem{std::string(room), std::move(payload), std::move(exclude)});
}

void Server::sendPong(const std::shared_ptr<Client>& client, const WSMessage& ping) {
  WSMessage pong;
  pong.Type = "pong";
  pong.Seq = ping.Seq;
  pong.Time = now();
  client->tryPush(encodeWSMessage(pong));
}

std::string Server::now() const { return platform::rfc3339UTC(clock_->now()); }

}  // namespace orbilune::websocket
