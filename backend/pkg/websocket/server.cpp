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

Result<void> Server::BroadcastToRoom(std::string_view room, std::string frame) {
  if (!platform::json::isValidJson(frame)) {
    return platform::fail("websocket: broadcast frame is not JSON: " + platform::json::syntaxError(frame));
  }
  history_.save(room, frame);
  queue_.broadcast(BroadcastItem{std::string(room), std::move(frame), nullptr});
  return {};
}

Result<void> Server::BroadcastToRoom(std::string_view room, const WSMessage& message) {
  return BroadcastToRoom(room, encodeWSMessage(message));
}

void Server::SetFrameHooks(FrameHooks hooks) {
  std::lock_guard lk(hooksMutex_);
  hooks_ = std::move(hooks);
}

std::vector<std::string> Server::RoomFrames(std::string_view room) const { return history_.snapshot(room); }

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
  for (auto& frame : history_.snapshot(room)) client->tryPush(std::move(frame));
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

  const bool chatType = m.Type == "chat" || m.Type == "message" || m.Type == "agent_status";
  if (!chatType && m.Type != "task") return;
  relay(client, m, std::move(data));

  FrameHooks hooks;
  {
    std::lock_guard lk(hooksMutex_);
    hooks = hooks_;
  }
  if (chatType && hooks.dialogue) {
    tasks_.spawn([dialogue = hooks.dialogue, id = client->id(), m](const platform::Context& ctx) {
      dialogue(ctx, id, m);
    });
  } else if (!chatType && hooks.task) {
    tasks_.spawn([task = hooks.task, id = client->id(), m](const platform::Context& ctx) { task(ctx, id, m); });
  }
}

// The sender joins first when it is not in the room; the others get the
// sender's bytes unchanged, unknown keys included.
void Server::relay(const std::shared_ptr<Client>& client, const WSMessage& message, std::string data) {
  if (!client->inRoom(message.Room)) joinRoom(client, message.Room);
  history_.save(message.Room, data);
  queue_.broadcast(BroadcastItem{message.Room, std::move(data), client});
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
