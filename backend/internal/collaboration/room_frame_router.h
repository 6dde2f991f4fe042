#pragma once
// The room protocol above the hub's join, leave and ping: chat, message and
// agent_status frames go to the room dialogue, task frames to the task
// intake. The hub relays these four types and drops every other.

#include <memory>
#include <string>
#include <string_view>

#include "internal/collaboration/room_dialogue.h"
#include "pkg/platform/context.h"
#include "pkg/websocket/frame_handler.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::collaboration {

// Where task frames go after the hub relayed them: the scheduler's intake.
class TaskFrameSink {
 public:
  virtual ~TaskFrameSink() = default;
  virtual void OnTaskFrame(const platform::Context& ctx, const std::string& clientId,
                           const websocket::WSMessage& frame) = 0;
};

class RoomFrameRouter final : public websocket::FrameHandler {
 public:
  // tasks may be null: task frames are relayed all the same and go no
  // further.
  RoomFrameRouter(std::shared_ptr<RoomDialogue> dialogue, std::shared_ptr<TaskFrameSink> tasks);

  bool Relays(std::string_view type) const override;
  void OnFrame(const platform::Context& ctx, const std::string& clientId, const websocket::WSMessage& frame) override;

 private:
  const std::shared_ptr<RoomDialogue> dialogue_;
  const std::shared_ptr<TaskFrameSink> tasks_;
};

}  // namespace orbilune::collaboration
