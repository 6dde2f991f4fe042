// The router between the hub and the room's handlers: which types the hub
// relays, and where each relayed frame goes.

#include "internal/collaboration/room_frame_router.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pkg/websocket/broadcaster.h"

namespace orbilune::collaboration {
namespace {

// The dialogue's replies: without a provider every frame it gets is
// answered at once, under the frame's seq.
class Replies final : public websocket::Broadcaster {
 public:
  platform::Result<void> BroadcastToRoom(std::string_view, std::string) override {
    // The router's replies must go out as frames; a text broadcast fails and would show as a
    // missing entry in sent.
    return platform::fail("text broadcast");
  }
  platform::Result<void> BroadcastFrame(std::string_view, const websocket::WSMessage& frame) override {
    sent.push_back(frame);
    return {};
  }
  std::vector<websocket::WSMessage> sent;
};

// Keeps the address of the frame and not a copy, so that the test can check identity. The pointer
// is good only as long as the caller's frame lives.
class TaskFrames final : public TaskFrameSink {
 public:
  void OnTaskFrame(const platform::Context&, const std::string& clientId, const websocket::WSMessage& frame) override {
    got.emplace_back(clientId, &frame);
  }
  std::vector<std::pair<std::string, const websocket::WSMessage*>> got;
};

// The router is built from the dialogue and the task sink, so it is declared after them.
struct Rig {
  std::shared_ptr<Replies> replies = std::make_shared<Replies>();
  std::shared_ptr<TaskFrames> tasks = std::make_shared<TaskFrames>();
  std::shared_ptr<RoomDialogue> dialogue =
      std::make_shared<RoomDialogue>(RoomDialogueOptions{.broadcaster = replies, .clock = platform::systemClock()});
  RoomFrameRouter router{dialogue, tasks};
};

TEST(RoomFrameRouter, EachFrameTypeReachesItsHandlerAndOtherTypesAreNotRelayed) {
  enum class To { Dialogue, Tasks, Nothing };
  struct Case {
    std::string type;
    To to;
  };
  // Types are matched exactly, including case: "chat" and "task" are relayed, "Chat" and "TASK"
  // are not.
  const Case cases[] = {
      {"chat", To::Dialogue},   {"message", To::Dialogue}, {"agent_status", To::Dialogue}, {"task", To::Tasks},
      {"ai_reply", To::Nothing}, {"shout", To::Nothing},   {"Chat", To::Nothing},          {"TASK", To::Nothing},
      {"join", To::Nothing},     {"ping", To::Nothing},    {"", To::Nothing},
  };
  int64_t seq = 0;
  // Seq is raised before use and so starts at 1, which gives each reply an id of the form "ai-1"
  // that can be predicted.
  for (const Case& c : cases) {
    // A fresh rig for each case, so the counts below belong to one frame.
    Rig rig;
    const websocket::WSMessage frame{.Type = c.type, .Room = "p1", .Content = "hi", .Seq = ++seq};
    EXPECT_EQ(rig.router.Relays(c.type), c.to != To::Nothing) << c.type;
    // Called for types that are not relayed as well: OnFrame by itself must not pass them to a
    // handler.
    rig.router.OnFrame(platform::Context::Background(), "client-1", frame);

    ASSERT_EQ(rig.replies->sent.size(), c.to == To::Dialogue ? 1u : 0u) << c.type;
    if (c.to == To::Dialogue) {
      EXPECT_EQ(rig.replies->sent[0].ID, "ai-" + std::to_string(seq)) << c.type;
      EXPECT_EQ(rig.replies->sent[0].Room, "p1") << c.type;
    }
    ASSERT_EQ(rig.tasks->got.size(), c.to == To::Tasks ? 1u : 0u) << c.type;
    if (c.to == To::Tasks) {
      EXPECT_EQ(rig.tasks->got[0].first, "client-1");
      EXPECT_EQ(rig.tasks->got[0].second, &frame);  // handed on, not copied or read again
    }
  }
}

TEST(RoomFrameRouter, WithoutATaskSinkTaskFramesAreRelayedAndGoNoFurther) {
  Rig rig;
  // A second router over the same dialogue; the rig's own router and sink are left unused, and the
  // sink must stay empty.
  RoomFrameRouter router(rig.dialogue, nullptr);
  // Whether a type is relayed does not depend on there being a sink for it.
  EXPECT_TRUE(router.Relays("task"));
  router.OnFrame(platform::Context::Background(), "client-1", {.Type = "task", .Room = "p1", .Payload = "{}"});
  EXPECT_TRUE(rig.replies->sent.empty());
  EXPECT_TRUE(rig.tasks->got.empty());
}

}  // namespace
}  // namespace orbilune::collaboration
