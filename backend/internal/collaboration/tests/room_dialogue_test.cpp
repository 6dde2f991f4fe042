// The dialogue over a provider double and a hub without connections: what
// the room's history holds after each frame, and what the model was asked.

#include "internal/collaboration/room_dialogue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/collaboration/dialogue_prompts.h"
#include "pkg/llm/live_settings.h"
#include "pkg/websocket/rooms.h"
#include "pkg/websocket/server.h"
#include "tests/harness/scripted_provider.h"

namespace orbilune::collaboration {
namespace {

using Reply = std::function<platform::Result<std::string>(const llm::ChatRequest&)>;

using orbilune::testing::ScriptedProvider;

// The scripted provider answering each request with reply's text.
std::shared_ptr<ScriptedProvider> replyingBy(Reply reply) {
  return std::make_shared<ScriptedProvider>(
      [reply = std::move(reply)](const platform::Context&,
                                 const llm::ChatRequest& req) -> platform::Result<llm::ChatResponse> {
        auto text = reply(req);
        // A failed reply becomes a failed model call with the same error, which lets a test script
        // a vendor that is down.
        if (!text) return platform::fail(text.error());
        return llm::ChatResponse{.Content = *text};
      });
}

// Records the runs it is asked for. The dialogue calls Run from a thread of its own, so the list
// is guarded by the mutex and tests wait on the condition variable instead of reading it directly.
class FakeRunner final : public CollabRunner {
 public:
  platform::Result<std::string> Run(const platform::Context&, const RunRequest& request) override {
    std::lock_guard lk(mu_);
    // The request is recorded before the error is looked at, so a run that fails still counts for
    // waitRuns.
    runs.push_back(request);
    cv_.notify_all();
    if (!error.empty()) return platform::fail(error);
    return std::string("run-1");
  }
  // Returns false after 5 s. A run recorded before the call counts too, since the predicate is
  // checked before waiting.
  bool waitRuns(std::size_t n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(5), [&] { return runs.size() >= n; });
  }
  // Returns a copy made under the lock, so the caller can read it while another run is recorded.
  std::vector<RunRequest> runsSoFar() {
    std::lock_guard lk(mu_);
    return runs;
  }
  // Empty means the run succeeds. Tests write it without the lock, so it has to be set before the
  // message that confirms the run.
  std::string error;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RunRequest> runs;
};

// A plain reply unless the prompt opens or clarifies a requirement.
platform::Result<std::string> byPrompt(const llm::ChatRequest& req) {
  const std::string& system = req.Messages.front().Content;
  if (system == kRequirementPrompt) return std::string("【需求澄清】请确认以下几点：");
  // Compared by its opening words, because clarificationPrompt builds this text for a given room
  // and it is not a constant.
  if (system.starts_with("你是一个任务协调者")) return std::string("【需求澄清】颜色？");
  // Echoes the newest message, so a reply's text shows which message the model was asked about.
  return std::string("plain:" + req.Messages.back().Content);
}

// The hub as the dialogue's broadcaster, with a step run once before the
// next frame whose content is `before`: another message handled while the
// dialogue is between reading a session and acting on what it read.
class InterposedBroadcaster final : public websocket::Broadcaster {
 public:
  explicit InterposedBroadcaster(std::shared_ptr<websocket::Broadcaster> inner) : inner_(std::move(inner)) {}
  std::string before;
  std::function<void()> step;

  platform::Result<void> BroadcastToRoom(std::string_view room, std::string frame) override {
    return inner_->BroadcastToRoom(room, std::move(frame));
  }
  platform::Result<void> BroadcastFrame(std::string_view room, const websocket::WSMessage& frame) override {
    if (frame.Content == before) {
      // The step is taken out before it is called. It may itself cause a frame with the same
      // content, and that inner frame must pass straight through instead of running the step
      // again.
      if (auto s = std::exchange(step, nullptr)) s();
    }
    return inner_->BroadcastFrame(room, frame);
  }

 private:
  std::shared_ptr<websocket::Broadcaster> inner_;
};

// A dialogue wired to a hub, a scripted provider and a recording runner. Replies go through the
// relay, while the history is read from the hub itself; both end in the same stored frames of room
// p1.
struct Room {
  explicit Room(Reply reply = byPrompt, bool withRunner = true)
      : provider(replyingBy(std::move(reply))),
        runner(std::make_shared<FakeRunner>()),
        hub(websocket::Server::NewServer({.clock = platform::systemClock()})),
        relay(std::make_shared<InterposedBroadcaster>(hub)),
        dialogue(RoomDialogueOptions{.broadcaster = relay,
                                     .history = hub,
                                     .orchestrator = withRunner ? runner : nullptr,
                                     .provider = provider,
                                     .defaultModel = "m0", .clock = platform::systemClock()}) {}

  // The frame as the hub stores it before handing it on.
  void say(const std::string& content, int64_t seq = 0) {
    websocket::WSMessage m{.Type = "chat", .Room = "p1", .Content = content, .Seq = seq};
    // Stored first, because the dialogue reads the conversation from the hub's history and expects
    // the current message in it. A failed ASSERT leaves this helper only, not the calling test.
    ASSERT_TRUE(hub->BroadcastToRoom("p1", m));
    dialogue.handleChatMessage(platform::Context::Background(), m);
  }
  // Reads the replies back from the hub's stored frames, oldest first, and so sees what the room's
  // history holds. Each stored text must be valid JSON, or the parse throws.
  std::vector<nlohmann::json> replies() const {
    std::vector<nlohmann::json> out;
    for (const auto& f : hub->RoomFrames("p1")) {
      auto j = nlohmann::json::parse(f);
      if (j["type"] == "ai_reply") out.push_back(j);
    }
    return out;
  }
  // Gives an empty string when the room has no reply yet.
  std::string lastReply() const {
    const auto r = replies();
    return r.empty() ? "" : r.back()["content"].get<std::string>();
  }

  std::shared_ptr<ScriptedProvider> provider;
  std::shared_ptr<FakeRunner> runner;
  std::shared_ptr<websocket::Server> hub;
  std::shared_ptr<InterposedBroadcaster> relay;
  // Declared last because its options use the members above, which are initialised in declaration
  // order. It is also destroyed first, so the runs it waits for end while the rest of the room
  // still exists.
  RoomDialogue dialogue;
};

TEST(RoomDialogue, PlainReplyAsksTheFixedModelWithTheRoomHistory) {
  Room room;
  room.say("你好", 3);
  const auto replies = room.replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["from"], "协调者");
  // The reply takes its seq and its id from the message it answers.
  EXPECT_EQ(replies[0]["id"], "ai-3");
  EXPECT_EQ(replies[0]["seq"], 3);
  EXPECT_EQ(replies[0]["content"], "plain:你好");
  EXPECT_EQ(replies[0]["payload"], (nlohmann::json{{"content", "plain:你好"}}));

  const auto req = room.provider->requests().at(0);
  // The options named "m0" as the default model, yet a plain reply is asked of this fixed one.
  EXPECT_EQ(req.Model, "MiniMax-M2.7");
  EXPECT_EQ(req.Temperature, 0.7);
  EXPECT_EQ(req.MaxTokens, 2048);
  // The message is both in the history and in the frame being handled, but must appear as one
  // turn.
  EXPECT_EQ(req.Messages, (std::vector<llm::Message>{{"system", std::string(kChatSystemPrompt)}, {"user", "你好"}}));
}

// Over the live settings the dialogue starts with their model and takes
// each one the settings store, by the rule of RefreshLLMProvider.
TEST(RoomDialogue, OverLiveSettingsItFollowsEachNewProvider) {
  const auto first = replyingBy(byPrompt);
  auto live = std::make_shared<llm::LiveSettings>(nullptr, llm::LiveSettings::Model{first, "m0", true}, "");
  auto hub = websocket::Server::NewServer({.clock = platform::systemClock()});
  {
    RoomDialogue dialogue(RoomDialogueOptions{.broadcaster = hub, .history = hub, .live = live, .clock = platform::systemClock()});
    EXPECT_EQ(dialogue.DefaultModel(), "m0");
    // The name is stored with its blanks trimmed.
    live->setModel({replyingBy(byPrompt), " m1 ", true});
    EXPECT_EQ(dialogue.DefaultModel(), "m1");
    // A blank name keeps the model name in use, here "m1", although the provider is replaced.
    live->setModel({first, "  ", true});
    EXPECT_EQ(dialogue.DefaultModel(), "m1");
  }
  // The dialogue gone, a later change reaches nothing.
  live->setModel({nullptr, "m2", false});
  EXPECT_EQ(live->model().defaultModel, "m2");
}

TEST(RoomDialogue, HistoryTakesTheNewest20FramesWithoutRepliesAndEventsAsEmptyTurns) {
  Room room;
  // These frames go to the hub alone, without the dialogue handling them, so the provider sees no
  // request for them.
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(room.hub->BroadcastToRoom("p1", R"({"type":"chat","content":"m)" + std::to_string(i) + R"("})"));
  ASSERT_TRUE(room.hub->BroadcastToRoom("p1", R"({"type":"task_started","data":{"x":1}})"));
  ASSERT_TRUE(room.hub->BroadcastToRoom("p1", R"({"type":"chat","seq":"bad"})"));
  room.say("last");  // its reply is stored too, and left out next time
  room.say("again");
  // Request 1 is the one for "again". By then the hub holds 30 frames: 25 numbered, the event, the
  // bad one, "last", its reply and "again". The newest 20 therefore start at m10.
  const auto msgs = room.provider->requests().at(1).Messages;
  ASSERT_EQ(msgs.size(), 19u);  // system, then 20 frames less one undecodable and one reply
  EXPECT_EQ(msgs[1].Content, "m10");
  // The task_started event has no content and still takes a turn, right after m24 at index 15.
  EXPECT_EQ(msgs[16].Content, "");
  EXPECT_EQ(msgs[17].Content, "last");
  EXPECT_EQ(msgs[18].Content, "again");
}

TEST(RoomDialogue, WorkRequestOpensASessionAndAConfirmWordStartsTheRun) {
  Room room;
  // The mention is cut off before the text reaches the model, the session and later the run.
  room.say("@writer 帮我做一个计算器", 1);
  EXPECT_EQ(room.provider->requests().at(0).Messages,
            (std::vector<llm::Message>{{"system", std::string(kRequirementPrompt)}, {"user", "帮我做一个计算器"}}));
  EXPECT_EQ(room.provider->requests().at(0).MaxTokens, 2048);
  ASSERT_TRUE(room.dialogue.Session("p1"));
  EXPECT_EQ(room.dialogue.Session("p1")->UserInput, "帮我做一个计算器");
  EXPECT_EQ(room.dialogue.Session("p1")->Status, kRequirementClarifying);

  room.say("好的", 2);
  EXPECT_EQ(room.lastReply(), "收到确认！开始执行任务，我将协调各个 Agent 协作完成...");
  // The run starts on another thread, so it may not be recorded yet when say returns.
  ASSERT_TRUE(room.runner->waitRuns(1));
  const auto run = room.runner->runsSoFar().at(0);
  // The run gets the text that opened the session, not the word that confirmed it.
  EXPECT_EQ(run.UserInput, "帮我做一个计算器");
  EXPECT_EQ(run.SessionID, "p1");
  EXPECT_EQ(run.AvailableAgents,
            (std::vector<std::string>{"architect", "frontend", "backend", "qa", "reviewer", "coordinator"}));
  EXPECT_EQ(run.TeamID, "");
  // Starting the run ends the session, so a further confirm word finds nothing to start.
  EXPECT_FALSE(room.dialogue.Session("p1"));
}

TEST(RoomDialogue, ClarificationSendsPromptBAndTheNewestSixUserTurns) {
  Room room;
  room.say("帮我做一个计算器");
  for (int i = 0; i < 6; ++i) room.say("细节" + std::to_string(i));
  const auto req = room.provider->requests().back();
  EXPECT_EQ(req.MaxTokens, 1000);
  // The system prompt and six turns. The room holds seven user messages, so the opening request is
  // the one that drops out and the first detail comes first.
  ASSERT_EQ(req.Messages.size(), 7u);
  EXPECT_EQ(req.Messages[0], (llm::Message{"system", clarificationPrompt("p1")}));
  EXPECT_EQ(req.Messages[1].Content, "细节0");
  EXPECT_EQ(req.Messages[6].Content, "细节5");
  EXPECT_EQ(room.dialogue.Session("p1")->Status, kRequirementClarifying);
}

TEST(RoomDialogue, MarkerInsideAThinkBlockConfirmsAndTheNextMessageGetsAPlainReply) {
  Room room([](const llm::ChatRequest& req) -> platform::Result<std::string> {
    // The token limit singles out the clarification call; requests that do not match get the usual
    // answers.
    if (req.Messages.front().Content.starts_with("你是一个任务协调者") && req.MaxTokens == 1000) {
      return std::string("<think>确认执行</think>请稍候");
    }
    return byPrompt(req);
  });
  room.say("帮我做一个计算器");
  room.say("用蓝色");
  // The marker is looked for in the model's raw text, while the room sees the reply with the think
  // block removed.
  EXPECT_EQ(room.lastReply(), "请稍候");
  EXPECT_EQ(room.dialogue.Session("p1")->Status, kRequirementConfirmed);
  // A confirmed session no longer takes messages as clarification: this one goes to the chat
  // prompt and the session stays as it was.
  room.say("还有别的吗");
  EXPECT_EQ(room.provider->requests().back().Messages.front().Content, kChatSystemPrompt);
  EXPECT_EQ(room.lastReply(), "plain:还有别的吗");
  EXPECT_EQ(room.dialogue.Session("p1")->Status, kRequirementConfirmed);
}

TEST(RoomDialogue, FailuresGiveTheirTextsAndCodes) {
  const auto vendorDown = [](const llm::ChatRequest&) -> platform::Result<std::string> {
    return platform::fail("status 500");
  };
  {
    Room room(vendorDown);
    room.say("你好");
    const auto reply = room.replies().at(0);
    EXPECT_EQ(reply["content"], "抱歉，我现在无法处理您的请求。请检查LLM API配置是否正确，然后重试。");
    // A failed plain call sends its text without an error code, unlike the case of a missing
    // provider below.
    EXPECT_FALSE(reply["payload"].contains("errorCode"));
  }
  {
    // Nothing is left of this reply once the think block is removed, so a placeholder is sent
    // instead of an empty text.
    Room room([](const llm::ChatRequest&) -> platform::Result<std::string> { return std::string("<think>x</think>"); });
    room.say("你好");
    EXPECT_EQ(room.lastReply(), "处理中...");
  }
  {
    Room room;
    room.dialogue.SetLLMProvider(nullptr);
    room.say("你好", 4);
    const auto reply = room.replies().at(0);
    EXPECT_EQ(reply["content"], "LLM provider not configured on server. Please check server configuration.");
    EXPECT_EQ(reply["payload"]["errorCode"], "LLM_UNAVAILABLE");
  }
  {
    Room room(byPrompt);
    room.say("帮我做一个计算器");
    // The blank name keeps "m0", while the new provider is used from the next message on.
    room.dialogue.RefreshLLMProvider(replyingBy(vendorDown), "  ");
    EXPECT_EQ(room.dialogue.DefaultModel(), "m0");
    room.say("蓝色");
    EXPECT_EQ(room.lastReply(), "抱歉，我在分析需求时遇到问题。请检查LLM API配置后重试。");
    // A failed clarification leaves the session open, so the next message can continue it.
    EXPECT_EQ(room.dialogue.Session("p1")->Status, kRequirementClarifying);
    room.dialogue.RefreshLLMProvider(room.provider, " m2 ");
    EXPECT_EQ(room.dialogue.DefaultModel(), "m2");
  }
  {
    Room room;
    room.runner->error = "boom";
    room.say("帮我做一个计算器");
    room.say("是", 7);
    ASSERT_TRUE(room.runner->waitRuns(1));
    // The failure is broadcast after Run returns, so waitRuns is not enough. This polls for up to
    // 100 times 20 ms, that is 2 s, until the clarification, the announcement and the failure are
    // all stored.
    for (int i = 0; i < 100 && room.replies().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto replies = room.replies();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1]["content"], "收到确认！开始执行任务，我将协调各个 Agent 协作完成...");
    EXPECT_EQ(replies[2]["content"], "Task execution failed. Please try again.");
    EXPECT_EQ(replies[2]["payload"]["errorCode"], "LLM_ERROR");
    // The failure carries the seq of the confirming message, like the announcement before it.
    EXPECT_EQ(replies[2]["seq"], 7);
  }
  {
    Room room(byPrompt, /*withRunner=*/false);
    room.say("帮我做一个计算器");
    room.say("好的");
    EXPECT_EQ(room.replies().size(), 1u);  // nothing announced
    // Without an orchestrator the confirmation starts nothing and the session is kept; the one
    // reply is the clarification.
    EXPECT_TRUE(room.dialogue.Session("p1"));
  }
}

// The second confirmation arrives while the first announces its run, the
// first having read the session: it must find the session already claimed.
// Every run is announced before it starts, and the dialogue's end waits for
// the runs it started, so the counts below are final.
TEST(RoomDialogue, TwoConfirmationsStartOneRunAndRepliesWithoutSeqGetDistinctIds) {
  const std::string announcement = "收到确认！开始执行任务，我将协调各个 Agent 协作完成...";
  // Held in an optional so that the test can destroy the dialogue, and thereby wait for its runs,
  // before it counts them.
  std::optional<Room> room(std::in_place);
  room->say("帮我做一个计算器");
  room->relay->before = announcement;
  // Runs inside the first confirmation's broadcast, before the announcement is stored, so the
  // second message is handled in full while the first is still under way.
  room->relay->step = [&] { room->say("好的"); };
  room->say("好的");
  // The step is emptied when taken; if it is still set, the announcement never passed the relay
  // and the counts below would prove nothing.
  ASSERT_FALSE(room->relay->step) << "the first confirmation announced no run";

  // Read before the reset, because the room takes its hub with it; the runner is kept alive by its
  // own pointer.
  const std::vector<nlohmann::json> replies = room->replies();
  const auto runner = room->runner;
  room.reset();
  EXPECT_EQ(runner->runsSoFar().size(), 1u);

  std::set<std::string> ids;
  int announced = 0;
  for (const auto& r : replies) {
    const std::string id = r["id"];
    EXPECT_TRUE(id.starts_with("ai-")) << id;
    // With a seq of 0 the number cannot tell replies apart, so the ids have to differ by other
    // means.
    EXPECT_EQ(r["seq"], 0);
    ids.insert(id);
    if (r["content"] == announcement) ++announced;
  }
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(ids.size(), replies.size());
  // At least the clarification, the announcement and the answer to the second confirmation.
  EXPECT_GE(ids.size(), 3u);
}

// A history whose stored texts say something else than the messages read
// from them: the dialogue must take the turns from the messages.
class ReadHistory final : public websocket::RoomHistory {
 public:
  websocket::StoredFrames Snapshot(std::string_view) const override {
    ++snapshots;
    return frames;
  }
  websocket::StoredFrames frames;
  // Mutable because Snapshot is const.
  mutable int snapshots = 0;
};

class SentFrames final : public websocket::Broadcaster {
 public:
  platform::Result<void> BroadcastToRoom(std::string_view, std::string) override {
    // A reply sent as text would fail here and be missing from sent, so the test notices if the
    // dialogue stops using frames.
    return platform::fail("text broadcast");
  }
  platform::Result<void> BroadcastFrame(std::string_view, const websocket::WSMessage& frame) override {
    sent.push_back(frame);
    return {};
  }
  std::vector<websocket::WSMessage> sent;
};

TEST(RoomDialogue, PriorTurnsAreTheMessagesTheHubReadOnceAndRepliesGoOutAsFrames) {
  auto provider = replyingBy(byPrompt);
  auto history = std::make_shared<ReadHistory>();
  auto sent = std::make_shared<SentFrames>();
  // An empty message stands for a stored text that could not be read as one.
  const auto stored = [](std::string text, std::optional<websocket::WSMessage> m) {
    return std::make_shared<const websocket::StoredFrame>(websocket::StoredFrame{std::move(text), std::move(m)});
  };
  const websocket::WSMessage now{.Type = "chat", .Room = "p1", .Content = "now", .Seq = 9};
  // The first frame must give "earlier" and not the words of its text, the second has no message
  // and is skipped, the third is a reply and left out, and the last is the message being handled.
  history->frames = {
      stored(R"({"type":"chat","content":"text-only"})", websocket::WSMessage{.Type = "chat", .Content = "earlier"}),
      stored(R"({"type":"chat","content":"unread"})", std::nullopt),
      stored("{}", websocket::WSMessage{.Type = "ai_reply", .Content = "a reply"}),
      stored("{}", now),
  };
  RoomDialogue dialogue(
      RoomDialogueOptions{.broadcaster = sent, .history = history, .provider = provider, .defaultModel = "m0", .clock = platform::systemClock()});
  dialogue.handleChatMessage(platform::Context::Background(), history->frames.back()->message.value());

  // One handled message reads the history once.
  EXPECT_EQ(history->snapshots, 1);
  EXPECT_EQ(provider->requests().at(0).Messages,
            (std::vector<llm::Message>{{"system", std::string(kChatSystemPrompt)}, {"user", "earlier"}, {"user", "now"}}));
  ASSERT_EQ(sent->sent.size(), 1u);
  EXPECT_EQ(sent->sent[0].Type, "ai_reply");
  EXPECT_EQ(sent->sent[0].Content, "plain:now");
  EXPECT_EQ(sent->sent[0].Payload, R"({"content":"plain:now"})");
}

}  // namespace
}  // namespace orbilune::collaboration

namespace orbilune::collaboration {
namespace {

// A run that holds until released.
class HeldRunner final : public CollabRunner {
 public:
  platform::Result<std::string> Run(const platform::Context&, const RunRequest&) override {
    std::unique_lock lk(mu_);
    started_ = true;
    cv_.notify_all();
    // Waiting gives up the mutex, so waitStarted and release can get in. The predicate also covers
    // a release that came before the run.
    cv_.wait(lk, [&] { return released_; });
    return std::string("run-1");
  }
  bool waitStarted() {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(5), [&] { return started_; });
  }
  // The flag stays set, so a run that starts later returns at once.
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;
  bool released_ = false;
};

// Under the rooms' byte cap, the room of a run under way keeps its history
// while other rooms come and go; once the run ends it is evicted like them.
TEST(RoomDialogue, ARunUnderWayKeepsItsRoomsHistoryPastTheCap) {
  // One flood sends 50 frames of 1000 characters, more than 50'000 bytes against a cap of 16'384,
  // so older rooms have to be evicted.
  constexpr std::size_t kCap = 16 * 1024;
  auto rooms = std::make_shared<websocket::Rooms>(platform::Logger(), websocket::RoomsOptions{.historyBytes = kCap});
  auto runner = std::make_shared<HeldRunner>();
  std::optional<RoomDialogue> dialogue;
  dialogue.emplace(RoomDialogueOptions{.broadcaster = rooms,
                                       .history = rooms,
                                       .pins = rooms,
                                       .orchestrator = runner,
                                       .provider = replyingBy(byPrompt),
                                       .defaultModel = "m0", .clock = platform::systemClock()});
  // Declared after the dialogue and therefore destroyed before it. Without this, an ASSERT that
  // leaves the test early would make the dialogue's destructor wait forever for a run nobody
  // releases.
  struct ReleaseAtEnd {
    std::shared_ptr<HeldRunner> runner;
    ~ReleaseAtEnd() { runner->release(); }  // before the dialogue joins the run
  } releaseAtEnd{runner};
  const std::vector<std::pair<std::string, int64_t>> said = {{"帮我做一个计算器", 1}, {"好的", 2}};
  for (const auto& [content, seq] : said) {
    websocket::WSMessage m{.Type = "chat", .Room = "p1", .Content = content, .Seq = seq};
    ASSERT_TRUE(rooms->BroadcastFrame("p1", m));
    dialogue->handleChatMessage(platform::Context::Background(), m);
  }
  ASSERT_TRUE(runner->waitStarted());
  // The announcement goes out before the run starts, so the room's frames are complete at this
  // point and the count can be compared later.
  const std::size_t kept = rooms->RoomFrames("p1").size();
  ASSERT_GT(kept, 0u);

  // The start number gives each flood rooms of its own, so no frame lands in a room used before.
  const auto flood = [&](int from) {
    for (int i = from; i < from + 50; ++i) {
      const websocket::WSMessage m{.Type = "chat", .Room = "r" + std::to_string(i), .Content = std::string(1000, 'x')};
      ASSERT_TRUE(rooms->BroadcastFrame(m.Room, m));
      ASSERT_LE(rooms->HistoryBytes(), kCap);
    }
  };
  flood(0);
  EXPECT_EQ(rooms->RoomFrames("p1").size(), kept);
  // Room r0 was filled after p1 and is gone, so p1 was not kept merely for being newer.
  EXPECT_TRUE(rooms->RoomFrames("r0").empty());

  // Has to come before the reset, which waits for the run and would otherwise block.
  runner->release();
  dialogue.reset();  // joins the run, which lets the room go
  flood(50);
  EXPECT_TRUE(rooms->RoomFrames("p1").empty());
}

}  // namespace
}  // namespace orbilune::collaboration
