#include "pkg/websocket/room_history.h"

#include <mutex>

namespace orbilune::websocket {

void RoomHistoryStore::save(std::string_view room, std::shared_ptr<const StoredFrame> frame) {
  std::unique_lock lk(historyMutex_);
  auto it = rooms_.find(room);
  if (it == rooms_.end()) {
    it = rooms_.emplace(std::string(room), StoredFrames{}).first;
    it->second.reserve(kMaxFrames + 1);
  }
  auto& frames = it->second;
  frames.push_back(std::move(frame));
  if (frames.size() > kMaxFrames) frames.erase(frames.begin(), frames.end() - kMaxFrames);
}

StoredFrames RoomHistoryStore::Snapshot(std::string_view room) const {
  std::shared_lock lk(historyMutex_);
  const auto it = rooms_.find(room);
  return it == rooms_.end() ? StoredFrames{} : it->second;
}

}  // namespace orbilune::websocket
