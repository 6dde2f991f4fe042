#pragma once
// How the rest of the server speaks to a room: the hub's BroadcastToRoom.

#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::websocket {

class Broadcaster {
 public:
  virtual ~Broadcaster() = default;
  // frame is one encoded JSON value. It is stored in the room's history and
  // queued for every member; waits while the hub's broadcast queue is full.
  // Text that is not JSON fails, and nothing is stored or sent.
  virtual platform::Result<void> BroadcastToRoom(std::string_view room, std::string frame) = 0;
};

}  // namespace orbilune::websocket
