#include "pkg/websocket/room_history.h"

#include <mutex>

namespace orbilune::websocket {

void RoomHistory::save(std::string_view room, std::string frame) {
  std::unique_lock lk(historyMutex_);
  auto it = rooms_.find(room);
  if (it == rooms_.end()) {
    it = rooms_.emplace(std::string(room), std::vector<std::string>{}).first;
    it->second.reserve(kMaxFrames + 1);
  }
  auto& frames = it->second;
  frames.push_back(std::move(frame));
  if (frames.size() > kMaxFrames) frames.erase(frames.begin(), frames.end() - kMaxFrames);
}

std::vector<std::string> RoomHistory::snapshot(std::string_view room) const {
  std::shared_lock lk(historyMutex_);
  const auto it = rooms_.find(room);
  return it == rooms_.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace orbilune::websocket
