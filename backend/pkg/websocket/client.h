#pragma once
// One WebSocket connection of the hub: its id, the rooms it is in and the
// queue of encoded frames its write loop sends. The connection itself (Beast)
// lives in client.cpp.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/channel.h"
#include "pkg/platform/logger.h"

namespace orbilune::websocket {

struct ClientConnection;
struct ClientLoops;
class Client;

// What a connection's loops ask of the hub that took it (the Server), so a
// client needs no more of the hub than this.
class ClientHub {
 public:
  static constexpr int64_t kDefaultMaxMessageSize = 65536;

  virtual const platform::Logger& logger() const = 0;
  virtual int64_t maxMessageSize() const = 0;
  // One incoming data frame, decoded and acted on; frames of one client come
  // one after another.
  virtual void handleFrame(const std::shared_ptr<Client>& client, std::string data) = 0;
  virtual void unregisterClient(const std::shared_ptr<Client>& client) = 0;

 protected:
  ~ClientHub() = default;
};

// The wake-ups of broadcasts' members (Client::tryQueue), run by a few tasks
// on the I/O threads rather than a post each: there a wake-up runs at once
// on a free strand and mostly sends the frames itself.
// One broadcast's wake-ups at a time: the next one's start when the last
// task of the one before ends, so a reply that follows a relayed frame does
// not take the CPU from the frame's later members (who, not yet woken, send
// both in one go).
class WriterWakes : public std::enable_shared_from_this<WriterWakes> {
 public:
  // Called by the hub loop; returns at once.
  void add(std::vector<std::shared_ptr<Client>> clients);

 private:
  void startWaiting(std::unique_lock<std::mutex>& lk);
  void taskDone();

  std::mutex mu_;  // guards waiting_ and running_
  std::vector<std::shared_ptr<Client>> waiting_;
  std::size_t running_ = 0;  // tasks of the wake-ups under way
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  static constexpr std::size_t kOutboundCapacity = 256;

  explicit Client(std::unique_ptr<ClientConnection> connection);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // A random UUID version 4, made when the connection was accepted.
  const std::string& id() const { return id_; }

  // The client's own view of its rooms; the hub changes it under its mu.
  bool inRoom(std::string_view room) const;
  void addRoom(const std::string& room);
  void removeRoom(std::string_view room);
  void clearRooms();

  // Offers a frame to the write loop without waiting; false (the frame lost
  // for this client alone) when 256 wait or the queue is closed. The bytes
  // are shared, never copied per member; the write loop is woken once for
  // however many frames arrive before it runs.
  bool tryPush(std::shared_ptr<const std::string> frame);
  bool tryPush(std::string frame) { return tryPush(std::make_shared<const std::string>(std::move(frame))); }
  // tryPush for a broadcast: queues without waking, and sets wake when the
  // caller must hand the client to WriterWakes (no wake-up is on its way).
  bool tryQueue(std::shared_ptr<const std::string> frame, bool& wake);

  // Ends the write loop with a close frame. Only the hub loop calls it, after
  // the client has left every room, so nothing is offered to a closed queue.
  void closeOutbound();
  // Drops the network connection; both loops then end.
  void closeConnection();

  // Runs the read and write loops on the connection's strand. The loops hold
  // the client; they reach the hub only while it exists.
  void start(std::weak_ptr<ClientHub> hub);

 private:
  friend struct ClientLoops;
  friend class WriterWakes;
  void wakeWriter();
  void onWake();
  bool writeDirect();

  const std::string id_;
  mutable std::shared_mutex mu_;  // guards rooms_
  std::set<std::string, std::less<>> rooms_;
  platform::Channel<std::shared_ptr<const std::string>> outbound_{kOutboundCapacity};
  std::atomic<bool> wakePosted_{false};  // a wake-up is on its way to the strand
  std::unique_ptr<ClientConnection> connection_;
};

}  // namespace orbilune::websocket
