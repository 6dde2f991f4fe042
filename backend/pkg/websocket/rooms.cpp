/*
 * Runs the rooms on two tables, room to clients and client to rooms, that change together under
 * mu_. Registering and unregistering pass through the queue to the loop in run(), while joins,
 * leaves and stores work on the caller's thread. A stored frame goes into the history, is
 * addressed to the members of that moment and is queued; the loop then offers it to each member's
 * own queue and hands those that need waking to wakes_. Locks nest one way: mu_ first, the
 * history's own inside it.
 */
#include "pkg/websocket/rooms.h"

#include <optional>
#include <variant>

#include "pkg/platform/json/util.h"
#include "pkg/websocket/client.h"

namespace orbilune::websocket {

using platform::Result;

Rooms::Rooms(platform::Logger logger, RoomsOptions options)
    : logger_(std::move(logger)),
      maxRoomsPerClient_(options.maxRoomsPerClient),
      history_(std::make_shared<RoomHistoryStore>(options.historyBytes)),
      wakes_(std::make_shared<WriterWakes>()),
      tasks_(logger_) {
  // Started in the body, when every member that run() uses has been constructed.
  tasks_.spawn([this](const platform::Context&) { run(); });
}

// The loop ends when its queue closes, not with the group's context.
Rooms::~Rooms() {
  queue_.close();
  tasks_.shutdown();
}

// Text from elsewhere is read once here, which also checks that it is JSON;
// JSON of another shape is stored without a message.
Result<void> Rooms::BroadcastToRoom(std::string_view room, std::string frame) {
  std::optional<WSMessage> message;
  if (auto decoded = decodeWSMessage(frame)) {
    message = std::move(*decoded);
  } else if (!platform::json::isValidJson(frame)) {
    return platform::fail("websocket: broadcast frame is not JSON: " + platform::json::syntaxError(frame));
  }
  store(room, std::make_shared<const StoredFrame>(StoredFrame{std::move(frame), std::move(message)}), nullptr);
  return {};
}

Result<void> Rooms::BroadcastFrame(std::string_view room, const WSMessage& frame) {
  store(room, std::make_shared<const StoredFrame>(StoredFrame{encodeWSMessage(frame), frame}), nullptr);
  return {};
}

StoredFrames Rooms::Snapshot(std::string_view room) const { return history_->Snapshot(room); }

std::shared_ptr<const StoredFrames> Rooms::SharedSnapshot(std::string_view room) const {
  return history_->SharedSnapshot(room);
}

std::shared_ptr<void> Rooms::Pin(std::string_view room) {
  history_->hold(room);
  // The pointer is null yet owns the deleter, which runs when the last copy goes; test the result
  // for null and it looks empty though the hold stands. The captured history_ keeps the store
  // alive for pins that outlast this object.
  return std::shared_ptr<void>(nullptr, [history = history_, room = std::string(room)](void*) {
    history->release(room);
  });
}

std::size_t Rooms::HistoryBytes() const { return history_->bytes(); }

std::size_t Rooms::HistoryByteCap() const { return history_->maxBytes(); }

std::vector<std::string> Rooms::RoomFrames(std::string_view room) const {
  std::vector<std::string> texts;
  if (const auto frames = history_->SharedSnapshot(room)) {
    for (const auto& frame : *frames) texts.push_back(frame->text);
  }
  return texts;
}

// Clients stay in the table until their unregister events reach run().
void Rooms::Close() {
  std::shared_lock lk(mu_);
  for (const auto& [id, client] : clients_) client->closeConnection();
}

std::size_t Rooms::ClientCount() const {
  std::shared_lock lk(mu_);
  return clients_.size();
}

void Rooms::registerClient(const std::shared_ptr<Client>& client) { queue_.registerClient(client); }

void Rooms::unregisterClient(const std::shared_ptr<Client>& client) { queue_.unregisterClient(client); }

void Rooms::run() {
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
        // Compares the pointer as well as the id, so a repeated unregister, or one for another
        // client under the same id, removes nothing.
        known = it != clients_.end() && it->second == unreg->client;
        if (known) clients_.erase(it);
      }
      if (known) {
        // Rooms are left before the queue closes, so store() addresses no new frame to a client
        // whose queue is closed.
        leaveAllRooms(unreg->client);
        unreg->client->closeOutbound();
        logger_.debug().str("client", unreg->client->id()).msg("client unregistered");
      }
      // Called for an unknown client too, or its caller would wait until the queue closes.
      queue_.handled();
    } else {
      deliver(std::get<BroadcastItem>(*event));
    }
  }
}

// Delivery never waits: a full queue loses the frame for that member alone.
// One line per broadcast, not per member: at a thousand members a line each
// cost more than the writes.
void Rooms::deliver(const BroadcastItem& item) {
  std::size_t lost = 0;
  std::vector<std::shared_ptr<Client>> wake;
  wake.reserve(item.members.size());
  for (const auto& member : item.members) {
    bool needsWake = false;
    if (!member->tryQueue(item.payload, needsWake)) {
      ++lost;
    } else if (needsWake) {
      wake.push_back(member);
    }
  }
  wakes_->add(std::move(wake));
  logger_.debug()
      .u64("members", item.members.size())
      .u64("lost", lost)
      .i64("msgLen", static_cast<int64_t>(item.payload->size()))
      .msg("broadcast queued");
}

bool Rooms::joinRoom(const std::shared_ptr<Client>& client, const std::string& room) {
  std::unique_lock lk(mu_);
  auto& mine = clientRooms_[client];
  // With a limit of 2, a client in a and b may join a again but is refused c.
  if (mine.size() >= maxRoomsPerClient_ && !mine.contains(room)) {
    // The lookup above created the entry; with a limit of 0 it would stay behind empty.
    if (mine.empty()) clientRooms_.erase(client);
    return false;
  }
  mine.insert(room);
  // Only a new membership takes a hold, so joining twice still matches the single release on
  // leaving.
  if (rooms_[room].insert(client).second) history_->hold(room);
  client->addRoom(room);
  logger_.debug().str("client", client->id()).str("room", room).msg("client joined room");
  // Replayed while mu_ is held exclusively, so no store() can slip a frame in between joining and
  // replay. Joining again replays the history again. The pushed pointer aims at the text but
  // shares ownership of the whole stored frame.
  if (const auto frames = history_->SharedSnapshot(room)) {
    for (const auto& frame : *frames) client->tryPush(std::shared_ptr<const std::string>(frame, &frame->text));
  }
  return true;
}

void Rooms::leaveRoom(const std::shared_ptr<Client>& client, const std::string& room) {
  std::unique_lock lk(mu_);
  if (const auto it = rooms_.find(room); it != rooms_.end()) {
    // Releases only if the client was a member; otherwise leaving a room never joined would take
    // away another member's hold.
    if (it->second.erase(client) > 0) history_->release(room);
    if (it->second.empty()) rooms_.erase(it);
  }
  if (const auto it = clientRooms_.find(client); it != clientRooms_.end()) it->second.erase(room);
  client->removeRoom(room);
  logger_.debug().str("client", client->id()).str("room", room).msg("client left room");
}

void Rooms::leaveAllRooms(const std::shared_ptr<Client>& client) {
  std::unique_lock lk(mu_);
  if (const auto entry = clientRooms_.find(client); entry != clientRooms_.end()) {
    for (const auto& room : entry->second) {
      if (const auto it = rooms_.find(room); it != rooms_.end()) {
        if (it->second.erase(client) > 0) history_->release(room);
        if (it->second.empty()) rooms_.erase(it);
      }
    }
    // Erased after the loop, which is still walking this entry's set of rooms.
    clientRooms_.erase(entry);
  }
  client->clearRooms();
}

void Rooms::store(std::string_view room, std::shared_ptr<const StoredFrame> frame, std::shared_ptr<Client> exclude) {
  // The members' queues share the stored text itself.
  std::shared_ptr<const std::string> payload(frame, &frame->text);
  BroadcastItem item{std::move(payload), {}};
  {
    // Stored and addressed in one step against joins: a member joining
    // meanwhile finds the frame in its replay or gets it live, never both.
    std::shared_lock lk(mu_);
    history_->save(room, std::move(frame));
    if (const auto it = rooms_.find(room); it != rooms_.end()) {
      item.members.reserve(it->second.size());
      for (const auto& member : it->second) {
        // A null exclude equals no member, so the frame goes to everyone in the room.
        if (member != exclude) item.members.push_back(member);
      }
    }
  }
  // Queued after mu_ is released, because this call can wait for a free place. The loop that frees
  // places also takes mu_ to register and unregister clients, so waiting with the lock held could
  // block both for good.
  queue_.broadcast(std::move(item));
}

}  // namespace orbilune::websocket
