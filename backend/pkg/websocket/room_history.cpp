/*
 * Keeps each room's recent frames as an immutable list that save() replaces, so readers copy a
 * pointer under a shared lock and go on reading without it. Stamps key two indexes over the rooms
 * that have frames, one by newest and one by oldest frame. Each save, and a release that keeps its
 * room, ends in evictLocked(), which uses both indexes to bring the total back to the cap.
 */
#include "pkg/websocket/room_history.h"

#include <limits>
#include <mutex>

namespace orbilune::websocket {

// A stored frame is const, so counting it again on removal gives the number that was added and the
// byte totals stay balanced.
std::size_t storedBytes(const StoredFrame& frame) {
  std::size_t n = sizeof(StoredFrame) + frame.text.size();
  if (const auto& m = frame.message) {
    n += m->Type.size() + m->Room.size() + m->From.size() + m->Content.size() + m->ID.size() + m->Time.size();
    if (m->Payload) n += m->Payload->size();
  }
  return n;
}

void RoomHistoryStore::save(std::string_view room, std::shared_ptr<const StoredFrame> frame) {
  const std::size_t added = storedBytes(*frame);
  std::unique_lock lk(historyMutex_);
  auto it = rooms_.find(room);
  if (it == rooms_.end()) it = rooms_.emplace(std::string(room), Room{}).first;
  Room& r = it->second;
  // The index keys are read from the stamps, so the entries must go before the stamps change.
  if (r.frames) forgetFrames(r);

  // Readers hold the old list; the room gets a new one.
  auto frames = std::make_shared<StoredFrames>();
  std::size_t removed = 0;
  if (r.frames) {
    const StoredFrames& old = *r.frames;
    // Makes place for one more: 100 old frames give 100 - 100 + 1 = 1 to drop, 99 give none.
    const std::size_t drop = old.size() >= kMaxFrames ? old.size() - kMaxFrames + 1 : 0;
    frames->reserve(old.size() - drop + 1);
    for (std::size_t i = 0; i < drop; ++i) removed += storedBytes(*old[i]);
    frames->insert(frames->end(), old.begin() + static_cast<std::ptrdiff_t>(drop), old.end());
    r.stamps.erase(r.stamps.begin(), r.stamps.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  frames->push_back(std::move(frame));
  r.frames = std::move(frames);
  r.stamps.push_back(++nextStamp_);
  r.bytes = r.bytes + added - removed;
  bytes_ = bytes_ + added - removed;

  byAge_.emplace(r.stamps.back(), it->first);
  byOldest_.emplace(r.stamps.front(), it->first);
  // The room just stored has the highest stamp, so among unheld rooms it goes last; a frame larger
  // than the whole cap still evicts it.
  evictLocked();
}

// Takes a room with frames out of both orders.
void RoomHistoryStore::forgetFrames(const Room& room) {
  byAge_.erase(room.stamps.back());
  byOldest_.erase(room.stamps.front());
}

void RoomHistoryStore::evictLocked() {
  if (bytes_ <= maxBytes_) return;
  // An unheld room goes whole, even when the total is only one byte over.
  for (auto age = byAge_.begin(); bytes_ > maxBytes_ && age != byAge_.end();) {
    const auto it = rooms_.find(age->second);
    if (it->second.holds > 0) {
      ++age;
      continue;
    }
    bytes_ -= it->second.bytes;
    ++evicted_;
    byOldest_.erase(it->second.stamps.front());
    rooms_.erase(it);
    age = byAge_.erase(age);
  }
  // Only held rooms are left with frames: the oldest frames across them go,
  // a room's run of frames older than every other room's at a time.
  while (bytes_ > maxBytes_ && !byOldest_.empty()) {
    const auto first = byOldest_.begin();
    const auto after = std::next(first);
    // If room A has stamps 1, 2, 5 and room B has 3, 4, before is 3: A gives up 1 and 2 at most,
    // then B is first. The first frame is below before, so each pass drops at least one and the
    // loop ends.
    const std::uint64_t before = after == byOldest_.end() ? std::numeric_limits<std::uint64_t>::max() : after->first;
    const auto it = rooms_.find(first->second);
    Room& r = it->second;
    const StoredFrames& old = *r.frames;
    std::size_t drop = 0;
    std::size_t removed = 0;
    while (drop < old.size() && bytes_ - removed > maxBytes_ && r.stamps[drop] < before) {
      removed += storedBytes(*old[drop]);
      ++drop;
    }
    forgetFrames(r);
    yielded_ += drop;
    bytes_ -= removed;
    r.bytes -= removed;
    r.stamps.erase(r.stamps.begin(), r.stamps.begin() + static_cast<std::ptrdiff_t>(drop));
    // The room's entry stays, since it carries the hold count that release() needs.
    if (r.stamps.empty()) {
      r.frames = nullptr;
      continue;
    }
    r.frames = std::make_shared<const StoredFrames>(old.begin() + static_cast<std::ptrdiff_t>(drop), old.end());
    byAge_.emplace(r.stamps.back(), it->first);
    byOldest_.emplace(r.stamps.front(), it->first);
  }
}

StoredFrames RoomHistoryStore::Snapshot(std::string_view room) const {
  const auto frames = SharedSnapshot(room);
  return frames ? *frames : StoredFrames{};
}

std::shared_ptr<const StoredFrames> RoomHistoryStore::SharedSnapshot(std::string_view room) const {
  std::shared_lock lk(historyMutex_);
  const auto it = rooms_.find(room);
  return it == rooms_.end() ? nullptr : it->second.frames;
}

void RoomHistoryStore::hold(std::string_view room) {
  std::unique_lock lk(historyMutex_);
  auto it = rooms_.find(room);
  if (it == rooms_.end()) it = rooms_.emplace(std::string(room), Room{}).first;
  ++it->second.holds;
}

void RoomHistoryStore::release(std::string_view room) {
  std::unique_lock lk(historyMutex_);
  const auto it = rooms_.find(room);
  if (it == rooms_.end() || it->second.holds == 0) return;
  // A room that was held but has no frames would otherwise stay in the map for good.
  if (--it->second.holds == 0 && !it->second.frames) {
    rooms_.erase(it);
    return;
  }
  // Rooms held past the cap may go now.
  evictLocked();
}

std::size_t RoomHistoryStore::bytes() const {
  std::shared_lock lk(historyMutex_);
  return bytes_;
}

std::uint64_t RoomHistoryStore::evictedRooms() const {
  std::shared_lock lk(historyMutex_);
  return evicted_;
}

std::uint64_t RoomHistoryStore::yieldedFrames() const {
  std::shared_lock lk(historyMutex_);
  return yielded_;
}

}  // namespace orbilune::websocket
