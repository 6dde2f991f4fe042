/*
 * Relays and OnFrame share one type test and one constant, so the types relayed are exactly those
 * handed on.
 */
#include "internal/collaboration/room_frame_router.h"

namespace orbilune::collaboration {
namespace {

constexpr std::string_view kTaskFrame = "task";

// Exact match, case included: "Chat" is not a dialogue frame.
bool isDialogueFrame(std::string_view type) { return type == "chat" || type == "message" || type == "agent_status"; }

}  // namespace

RoomFrameRouter::RoomFrameRouter(std::shared_ptr<RoomDialogue> dialogue, std::shared_ptr<TaskFrameSink> tasks)
    : dialogue_(std::move(dialogue)), tasks_(std::move(tasks)) {}

bool RoomFrameRouter::Relays(std::string_view type) const { return isDialogueFrame(type) || type == kTaskFrame; }

void RoomFrameRouter::OnFrame(const platform::Context& ctx, const std::string& clientId,
                              const websocket::WSMessage& frame) {
  if (isDialogueFrame(frame.Type)) {
    // Runs in the caller's task, so OnFrame returns only after the dialogue has finished.
    if (dialogue_) dialogue_->handleChatMessage(ctx, frame);
  } else if (frame.Type == kTaskFrame) {
    if (tasks_) tasks_->OnTaskFrame(ctx, clientId, frame);
  }
}

}  // namespace orbilune::collaboration
