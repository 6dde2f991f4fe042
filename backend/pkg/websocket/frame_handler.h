#pragma once
// The frames above the hub's own join, leave and ping: which of them the
// hub relays, and who acts on them after. The hub knows no other type.

#include <string>
#include <string_view>

#include "pkg/platform/context.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::websocket {

class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  // Whether a frame of type that names a room is relayed: stored in the
  // room's history, sent to its other members, then handed to OnFrame.
  // Frames of any other type are dropped.
  virtual bool Relays(std::string_view type) const = 0;
  // One relayed frame, in a background task of its own. frame is the
  // history's own copy, read once when it arrived.
  virtual void OnFrame(const platform::Context& ctx, const std::string& clientId, const WSMessage& frame) = 0;
};

}  // namespace orbilune::websocket
