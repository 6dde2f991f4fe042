#pragma once
// The newest frames of each room, kept after the room empties while the
// bytes kept across rooms stay within a cap. Past it the rooms nobody holds
// (no member in it, no run under way) go first, least recently stored
// first; then the oldest frames of held rooms yield, oldest first across
// them, so a held room may replay fewer than kMaxFrames. A frame is read
// once, when it is stored; readers get the stored frames themselves, shared
// and never changed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/websocket/ws_message.h"

namespace orbilune::websocket {

struct StoredFrame {
  std::string text;  // the bytes members got, and a join replays
  // The frame as read when it was stored; none when the text is JSON of
  // another shape (a seq that is text, an array).
  std::optional<WSMessage> message;
};

using StoredFrames = std::vector<std::shared_ptr<const StoredFrame>>;

// What a frame costs the history: its text and what was read from it.
std::size_t storedBytes(const StoredFrame& frame);

// The read side of the rooms' history.
class RoomHistory {
 public:
  virtual ~RoomHistory() = default;
  // The room's frames, oldest first; empty for a room never stored to.
  virtual StoredFrames Snapshot(std::string_view room) const = 0;
  // The same frames without a copy: the list as it stood, never changed
  // after; null for a room never stored to.
  virtual std::shared_ptr<const StoredFrames> SharedSnapshot(std::string_view room) const {
    auto frames = Snapshot(room);
    return frames.empty() ? nullptr : std::make_shared<const StoredFrames>(std::move(frames));
  }
};

// Keeps a room's history from being evicted while work on it runs.
class RoomPins {
 public:
  virtual ~RoomPins() = default;
  // The room is held until the returned value goes.
  virtual std::shared_ptr<void> Pin(std::string_view room) = 0;
};

class RoomHistoryStore final : public RoomHistory {
 public:
  static constexpr std::size_t kMaxFrames = 100;
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{256} << 20;

  explicit RoomHistoryStore(std::size_t maxBytes = kDefaultMaxBytes) : maxBytes_(maxBytes) {}

  // Appends frame; past kMaxFrames the room's oldest goes, past the byte
  // cap what the class comment says.
  void save(std::string_view room, std::shared_ptr<const StoredFrame> frame);
  StoredFrames Snapshot(std::string_view room) const override;
  std::shared_ptr<const StoredFrames> SharedSnapshot(std::string_view room) const override;

  // A held room is never evicted; each hold is released once.
  void hold(std::string_view room);
  void release(std::string_view room);

  // The bytes kept across rooms (storedBytes of every kept frame).
  std::size_t bytes() const;
  std::size_t maxBytes() const { return maxBytes_; }
  std::uint64_t evictedRooms() const;
  // Frames held rooms gave up to the byte cap.
  std::uint64_t yieldedFrames() const;

 private:
  // Every frame gets the next stamp when stored, so stamps order frames
  // across rooms.
  struct Room {
    std::shared_ptr<const StoredFrames> frames;  // null: never stored to, or evicted
    std::deque<std::uint64_t> stamps;            // one per frame, oldest first
    std::size_t bytes = 0;
    std::size_t holds = 0;
  };
  void evictLocked();
  void forgetFrames(const Room& room);

  const std::size_t maxBytes_;
  mutable std::shared_mutex historyMutex_;  // guards everything below
  std::map<std::string, Room, std::less<>> rooms_;
  // Rooms with frames by their newest frame's stamp (least recently stored
  // first) and by their oldest frame's.
  std::map<std::uint64_t, std::string> byAge_;
  std::map<std::uint64_t, std::string> byOldest_;
  std::uint64_t nextStamp_ = 0;
  std::size_t bytes_ = 0;
  std::uint64_t evicted_ = 0;
  std::uint64_t yielded_ = 0;
};

}  // namespace orbilune::websocket
