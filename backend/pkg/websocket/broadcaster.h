#pragma once
// How the rest of the server speaks to a room: the hub's BroadcastToRoom.

#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::websocket {

class Broadcaster {
 public:
  virtual ~Broadcaster() = default;
  // frame is one encoded JSON value. It is stored in the room's history and
  // queued for every member; waits while the hub's broadcast queue is full.
  // Text that is not JSON fails, and nothing is stored or sent.
  virtual platform::Result<void> BroadcastToRoom(std::string_view room, std::string frame) = 0;
  // A frame the server built, stored and sent as encodeWSMessage writes it.
  // Its payload, when set, is JSON already, so the hub checks nothing again.
  virtual platform::Result<void> BroadcastFrame(std::string_view room, const WSMessage& frame) {
    return BroadcastToRoom(room, encodeWSMessage(frame));
  }
};

}  // namespace orbilune::websocket
