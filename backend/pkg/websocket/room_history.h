#pragma once
// The newest encoded frames of each room, kept after the room empties, for
// as long as the process runs.

#include <cstddef>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::websocket {

class RoomHistory {
 public:
  static constexpr std::size_t kMaxFrames = 100;

  // Appends frame; past kMaxFrames the oldest goes.
  void save(std::string_view room, std::string frame);
  // The room's frames, oldest first; empty for a room never stored to.
  std::vector<std::string> snapshot(std::string_view room) const;

 private:
  mutable std::shared_mutex historyMutex_;  // guards rooms_
  std::map<std::string, std::vector<std::string>, std::less<>> rooms_;
};

}  // namespace orbilune::websocket
