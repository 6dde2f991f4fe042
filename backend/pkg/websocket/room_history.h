#pragma once
// The newest frames of each room, kept after the room empties, for as long
// as the process runs. A frame is read once, when it is stored; readers get
// the stored frames themselves, shared and never changed.

#include <cstddef>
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

// The read side of the rooms' history.
class RoomHistory {
 public:
  virtual ~RoomHistory() = default;
  // The room's frames, oldest first; empty for a room never stored to.
  virtual StoredFrames Snapshot(std::string_view room) const = 0;
};

class RoomHistoryStore final : public RoomHistory {
 public:
  static constexpr std::size_t kMaxFrames = 100;

  // Appends frame; past kMaxFrames the oldest goes.
  void save(std::string_view room, std::shared_ptr<const StoredFrame> frame);
  StoredFrames Snapshot(std::string_view room) const override;

 private:
  mutable std::shared_mutex historyMutex_;  // guards rooms_
  std::map<std::string, StoredFrames, std::less<>> rooms_;
};

}  // namespace orbilune::websocket
