// The hub behind a real HTTP server on loopback, driven by WebSocket clients.

#include "pkg/websocket/server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <cstdio>
#include <thread>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server.h"
#include "tests/harness/captured_log.h"
#include "tests/harness/http_probe.h"
#include "tests/harness/ws_test_client.h"

namespace orbilune::websocket {
namespace {

namespace http = platform::http;
using namespace std::chrono_literals;
using testing::WsConnectOptions;
using testing::WsTestClient;

const auto kNoon = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 12h;

// The room protocol the server runs, as a handler that relays its four
// types and hands each relayed frame to onFrame.
class RoomProtocol final : public FrameHandler {
 public:
  using OnFrameFn = std::function<void(const std::string& clientId, const WSMessage&)>;
  explicit RoomProtocol(OnFrameFn onFrame = {}) : onFrame_(std::move(onFrame)) {}
  bool Relays(std::string_view type) const override {
    return type == "chat" || type == "message" || type == "agent_status" || type == "task";
  }
  void OnFrame(const platform::Context&, const std::string& clientId, const WSMessage& frame) override {
    if (onFrame_) onFrame_(clientId, frame);
  }

 private:
  OnFrameFn onFrame_;
};

// The hub's bounds, small where a test needs to reach them.
struct HubLimits {
  std::size_t frameWorkers = 16;
  std::size_t frameQueue = 64;
  std::size_t historyBytes = RoomHistoryStore::kDefaultMaxBytes;
};

// A hub served by an HTTP server as start-up serves it.
class Hub {
 public:
  explicit Hub(std::vector<std::string> allowedOrigins = {},
               std::shared_ptr<FrameHandler> frames = std::make_shared<RoomProtocol>(), HubLimits limits = {}) {
    rooms = std::make_shared<Rooms>(platform::Logger(sink), RoomsOptions{.historyBytes = limits.historyBytes});
    hub = Server::NewServer({.allowedOrigins = std::move(allowedOrigins),
                             .logger = platform::Logger(sink),
                             .clock = clock,
                             .rooms = rooms,
                             .frameHandler = std::move(frames),
                             .frameWorkers = limits.frameWorkers,
                             .frameQueue = limits.frameQueue});
    router.add("GET", "/ws", hub->Handle()).checksOwnOrigin();
    httpServer = std::make_unique<http::Server>(router);
    hub->ServeUpgrades(*httpServer);
    EXPECT_TRUE(httpServer->listen("127.0.0.1", 0));
    httpServer->start();
  }
  ~Hub() {
    hub->Close();
    httpServer->stop();
    hub.reset();
    rooms.reset();
  }
  uint16_t port() const { return static_cast<uint16_t>(httpServer->port()); }

  // The hub's log lines so far whose message is message.
  std::vector<nlohmann::json> logged(std::string_view message) const {
    sink->flush();
    std::vector<nlohmann::json> lines;
    const std::string all = platform::testing::readAll(logFile);
    for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
      auto line = nlohmann::json::parse(all.substr(at, end - at), nullptr, false);
      if (line.is_object() && line.value("message", "") == message) lines.push_back(std::move(line));
    }
    return lines;
  }

  std::unique_ptr<WsTestClient> connect(const WsConnectOptions& options = {}) {
    auto c = std::make_unique<WsTestClient>();
    EXPECT_TRUE(c->connect(port(), "/ws", options));
    return c;
  }

  // First, so it closes after every logger copy has gone.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> logFileOwner{std::tmpfile(), &std::fclose};
  std::FILE* logFile = logFileOwner.get();
  std::shared_ptr<platform::LogSink> sink = std::make_shared<platform::LogSink>(logFile);
  std::shared_ptr<platform::FakeClock> clock = std::make_shared<platform::FakeClock>(kNoon);
  http::Router router;
  std::unique_ptr<http::Server> httpServer;
  std::shared_ptr<Rooms> rooms;
  std::shared_ptr<Server> hub;
};

std::string chat(std::string_view room, int seq) {
  return R"({"type":"chat","room":")" + std::string(room) + R"(","content":"","seq":)" + std::to_string(seq) + "}";
}

bool isPong(const std::string& frame, int64_t seq) {
  const auto j = nlohmann::json::parse(frame, nullptr, false);
  return j.is_object() && j.value("type", "") == "pong" && j.value("seq", int64_t{0}) == seq;
}

// Sends a ping behind whatever was sent before and returns every frame that
// came before its pong: the client's earlier frames have all been handled.
std::vector<std::string> framesUntilPong(WsTestClient& c, int64_t seq = 424242) {
  EXPECT_TRUE(c.sendText(R"({"type":"ping","seq":)" + std::to_string(seq) + "}"));
  std::vector<std::string> before;
  while (auto frame = c.receiveText()) {
    if (isPong(*frame, seq)) return before;
    before.push_back(std::move(*frame));
  }
  ADD_FAILURE() << "no pong " << seq << " after " << before.size() << " frames";
  return before;
}

std::vector<std::string> join(WsTestClient& c, std::string_view room) {
  EXPECT_TRUE(c.sendText(R"({"type":"join","room":")" + std::string(room) + R"("})"));
  return framesUntilPong(c);
}

// The next frame other than the dialogue's replies.
std::optional<std::string> nextRelayed(WsTestClient& c) {
  for (;;) {
    auto frame = c.receiveText();
    if (!frame || frame->find(R"("type":"ai_reply")") == std::string::npos) return frame;
  }
}

TEST(Hub, PlainGetAndOtherUpgradesAre400AndAHandshakeInAnyCaseIs101) {
  Hub h;
  const testing::HttpProbe probe("http://127.0.0.1:" + std::to_string(h.port()));
  for (const testing::HeaderList& headers : {testing::HeaderList{}, testing::HeaderList{{"Upgrade", "h2c"}}}) {
    const auto reply = probe.get("/ws", headers);
    EXPECT_EQ(reply.status, 400) << reply.error;
    EXPECT_EQ(reply.body, R"({"message":"expected websocket upgrade"})");
  }

  // Upgrade requests the server hands to the hub: another protocol, and
  // the WebSocket token in other cases.
  WsTestClient other;
  EXPECT_FALSE(other.connect(h.port(), "/ws", {.headers = {{"Upgrade", "h2c"}}}));
  EXPECT_EQ(other.handshakeStatus(), 400);
  EXPECT_EQ(other.handshakeBody(), R"({"message":"expected websocket upgrade"})");
  WsTestClient capitalised;
  EXPECT_TRUE(capitalised.connect(h.port(), "/ws", {.headers = {{"Upgrade", "WebSocket"}}}));
  EXPECT_EQ(capitalised.handshakeStatus(), 101);

  WsTestClient proper;
  ASSERT_TRUE(proper.connect(h.port()));
  EXPECT_EQ(proper.handshakeStatus(), 101);
  EXPECT_EQ(framesUntilPong(proper), std::vector<std::string>{});
  EXPECT_EQ(framesUntilPong(capitalised), std::vector<std::string>{});
  EXPECT_EQ(h.hub->ClientCount(), 2u);
}

TEST(Hub, OriginsAreJudgedByTheList) {
  struct Case {
    std::vector<std::string> allowed;
    std::optional<std::string> origin;
    int status;
  };
  const Case cases[] = {
      {{"http://app.local"}, "http://APP.local", 403},
      {{"http://app.local"}, "http://localhost:5173", 101},  // loopback pages, as on every route
      {{"http://app.local"}, std::nullopt, 101},
      {{"http://app.local"}, "http://app.local", 101},
      {{}, "https://evil.example", 403},
      {{}, "http://localhost.evil.example", 403},
      {{}, "null", 403},
      {{}, "http://localhost:5173", 101},
      {{}, "HTTP://LOCALHOST", 101},
      {{}, "", 403},
      {{}, std::nullopt, 101},
  };
  for (const Case& c : cases) {
    Hub h(c.allowed);
    WsTestClient ws;
    const bool upgraded = ws.connect(h.port(), "/ws", {.origin = c.origin});
    EXPECT_EQ(upgraded, c.status == 101) << c.origin.value_or("(none)");
    EXPECT_EQ(ws.handshakeStatus(), c.status) << c.origin.value_or("(none)");
  }
}

TEST(Hub, ChatReachesOtherMembersAsSentAndNeverEchoes) {
  Hub h;
  auto a = h.connect();
  auto b = h.connect();
  join(*a, "p1");
  join(*b, "p1");

  const std::string frame = R"({"type":"chat","room":"p1","content":"hi","sender_type":"user","x":1})";
  ASSERT_TRUE(a->sendText(frame));
  EXPECT_EQ(nextRelayed(*b), frame);
  std::vector<std::string> atA = framesUntilPong(*a);
  std::erase_if(atA, [](const std::string& f) { return f.find(R"("type":"ai_reply")") != std::string::npos; });
  EXPECT_EQ(atA, std::vector<std::string>{});

  // message, agent_status and task frames go the same way.
  for (const std::string type : {"message", "agent_status", "task"}) {
    const std::string other = R"({"type":")" + type + R"(","room":"p1","seq":5})";
    ASSERT_TRUE(b->sendText(other));
    EXPECT_EQ(nextRelayed(*a), other) << type;
  }
}

TEST(Hub, JoinReplaysTheNewest100FramesOldestFirstEveryTime) {
  Hub h;
  auto a = h.connect();
  auto b = h.connect();
  join(*b, "p1");
  for (int seq = 1; seq <= 101; ++seq) ASSERT_TRUE(a->sendText(chat("p1", seq)));
  for (int seq = 1; seq <= 101; ++seq) ASSERT_EQ(nextRelayed(*b), chat("p1", seq));

  std::vector<std::string> want;
  for (int seq = 2; seq <= 101; ++seq) want.push_back(chat("p1", seq));
  auto c = h.connect();
  EXPECT_EQ(join(*c, "p1"), want);
  EXPECT_EQ(join(*c, "p1"), want);

  // The history outlives the room: everyone leaves, and it is still there.
  for (auto* member : {a.get(), b.get(), c.get()}) ASSERT_TRUE(member->sendText(R"({"type":"leave","room":"p1"})"));
  framesUntilPong(*a);
  framesUntilPong(*b);
  framesUntilPong(*c);
  EXPECT_EQ(join(*b, "p1"), want);
}

TEST(Hub, PingIsAnsweredToTheSenderAloneAndNotStored) {
  Hub h;
  auto a = h.connect();
  auto b = h.connect();
  join(*a, "p1");
  join(*b, "p1");
  ASSERT_TRUE(a->sendText(R"({"type":"ping","room":"p1","seq":7})"));
  EXPECT_EQ(a->receiveText(),
            R"({"type":"pong","room":"","from":"","content":"","id":"","payload":null,"seq":7,"time":"2026-12-16T12:00:00Z"})");
  // The app's own ping has a timestamp and no seq.
  ASSERT_TRUE(a->sendText(R"({"type":"ping","timestamp":1734300000000})"));
  EXPECT_TRUE(isPong(a->receiveText().value_or(""), 0));

  EXPECT_EQ(framesUntilPong(*b), std::vector<std::string>{});
  auto c = h.connect();
  EXPECT_EQ(join(*c, "p1"), std::vector<std::string>{});
}

TEST(Hub, FramesUpTo65536BytesAreReadAndLargerOnesClose1009) {
  Hub h;
  auto c = h.connect();
  const std::string head = R"({"type":"ping","seq":3,"pad":")";
  const std::string tail = R"("})";
  const std::string largest = head + std::string(65536 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(largest.size(), 65536u);
  ASSERT_TRUE(c->sendText(largest));
  EXPECT_TRUE(isPong(c->receiveText().value_or(""), 3));

  ASSERT_TRUE(c->sendText(largest + " "));
  ASSERT_TRUE(c->waitClosed());
  EXPECT_EQ(c->closeCode(), 1009);
}

TEST(Hub, FramesOfAnotherShapeAreDroppedAndTheConnectionStays) {
  Hub h;
  auto a = h.connect();
  auto b = h.connect();
  join(*b, "p1");
  for (const char* frame : {"{not json", R"(["chat"])", R"({"type":"ping","seq":"7"})",
                            R"({"type":"chat","room":"p1","seq":1.5})", R"({"type":"chat","room":1})",
                            R"({"type":"join"})", R"({"type":"chat","content":"no room"})",
                            R"({"type":"shout","room":"p1"})", R"({"type":"leave","room":"elsewhere"})"}) {
    ASSERT_TRUE(a->sendText(frame)) << frame;
  }
  EXPECT_EQ(framesUntilPong(*a), std::vector<std::string>{});
  EXPECT_EQ(framesUntilPong(*b), std::vector<std::string>{});
  ASSERT_TRUE(a->sendText(chat("p1", 2)));
  EXPECT_EQ(nextRelayed(*b), chat("p1", 2));
}

TEST(Hub, ChatToARoomNeverJoinedMakesTheSenderAMember) {
  Hub h;
  auto a = h.connect();
  auto b = h.connect();
  join(*a, "p1");
  join(*b, "p1");
  ASSERT_TRUE(a->sendText(chat("p1", 1)));
  EXPECT_EQ(nextRelayed(*b), chat("p1", 1));

  auto c = h.connect();
  ASSERT_TRUE(c->sendText(chat("p1", 2)));
  EXPECT_EQ(nextRelayed(*a), chat("p1", 2));
  EXPECT_EQ(nextRelayed(*b), chat("p1", 2));
  EXPECT_EQ(framesUntilPong(*c), std::vector<std::string>{chat("p1", 1)});

  // C is a member now: what others send reaches it.
  ASSERT_TRUE(b->sendText(chat("p1", 3)));
  EXPECT_EQ(nextRelayed(*c), chat("p1", 3));
}

TEST(Hub, LeavingStopsDeliveryToThatClient) {
  Hub h;
  auto a = h.connect();
  auto b = h.connect();
  join(*a, "p1");
  join(*b, "p1");
  ASSERT_TRUE(b->sendText(R"({"type":"leave","room":"p1"})"));
  framesUntilPong(*b);
  ASSERT_TRUE(a->sendText(chat("p1", 1)));
  framesUntilPong(*a);
  EXPECT_EQ(framesUntilPong(*b), std::vector<std::string>{});
}

TEST(Hub, BroadcastToRoomStoresAndReachesEveryMember) {
  Hub h;
  auto a = h.connect();
  join(*a, "p1");
  const std::string event = R"({"id":"e1","type":"ai_reply","room":"p1","from":"coordinator","content":"ok"})";
  ASSERT_TRUE(h.hub->BroadcastToRoom("p1", event));
  EXPECT_EQ(a->receiveText(), event);
  EXPECT_FALSE(h.hub->BroadcastToRoom("p1", "{\"id\":"));

  WSMessage reply{.Type = "ai_reply", .Room = "p1", .Content = "done", .Seq = 4};
  ASSERT_TRUE(h.hub->BroadcastToRoom("p1", reply));
  EXPECT_EQ(a->receiveText(), encodeWSMessage(reply));

  auto c = h.connect();
  EXPECT_EQ(join(*c, "p1"), (std::vector<std::string>{event, encodeWSMessage(reply)}));
}

TEST(Hub, RelayedFramesStartTheirHooks) {
  std::promise<std::pair<std::string, WSMessage>> dialogue;
  std::promise<std::pair<std::string, WSMessage>> task;
  Hub h({}, std::make_shared<RoomProtocol>([&](const std::string& clientId, const WSMessage& m) {
    (m.Type == "task" ? task : dialogue).set_value({clientId, m});
  }));
  auto a = h.connect();
  ASSERT_TRUE(a->sendText(R"({"type":"chat","room":"p1","content":"hi","seq":2})"));
  ASSERT_TRUE(a->sendText(R"({"type":"task","room":"p1","payload":{"project_id":"p1","type":"code"}})"));
  auto said = dialogue.get_future();
  auto queued = task.get_future();
  ASSERT_EQ(said.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(queued.wait_for(5s), std::future_status::ready);
  const auto [clientId, m] = said.get();
  EXPECT_EQ(clientId.size(), 36u);
  EXPECT_EQ(m.Content, "hi");
  EXPECT_EQ(m.Seq, 2);
  const auto [taskClient, t] = queued.get();
  EXPECT_EQ(taskClient, clientId);
  EXPECT_EQ(t.Payload, R"({"project_id":"p1","type":"code"})");
}

// A relayed frame is read once: the handler gets the history's own
// message, and a broadcast frame is stored as it was read or built.
TEST(Hub, FramesAreReadOnceAndStoredWithWhatWasRead) {
  std::promise<const WSMessage*> handed;
  Hub h({}, std::make_shared<RoomProtocol>([&](const std::string&, const WSMessage& m) { handed.set_value(&m); }));
  auto a = h.connect();
  const std::string chatText = R"({"type":"chat","room":"p1","content":"hi","seq":2})";
  ASSERT_TRUE(a->sendText(chatText));
  auto got = handed.get_future();
  ASSERT_EQ(got.wait_for(5s), std::future_status::ready);
  const WSMessage* seen = got.get();

  ASSERT_TRUE(h.hub->BroadcastToRoom("p1", R"({"type":"task_started","data":{"x":1}})"));
  ASSERT_TRUE(h.hub->BroadcastToRoom("p1", R"({"type":"chat","seq":"bad"})"));
  const WSMessage reply{.Type = "ai_reply", .Room = "p1", .Content = "ok", .Seq = 2};
  ASSERT_TRUE(h.hub->BroadcastFrame("p1", reply));

  const StoredFrames frames = h.hub->Snapshot("p1");
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0]->text, chatText);
  ASSERT_TRUE(frames[0]->message);
  EXPECT_EQ(&*frames[0]->message, seen);
  EXPECT_EQ(frames[1]->message->Type, "task_started");
  EXPECT_FALSE(frames[2]->message);  // JSON, but no frame: stored and sent all the same
  EXPECT_EQ(frames[3]->text, encodeWSMessage(reply));
  EXPECT_EQ(frames[3]->message->Content, "ok");
}

TEST(Hub, LogsIncomingFramesAndOnlyUnexpectedCloses) {
  Hub h;
  auto a = h.connect();
  ASSERT_TRUE(a->sendText(R"({"type":"chat","room":"p1","content":"héllo"})"));
  framesUntilPong(*a);
  const auto incoming = h.logged("incoming message");
  ASSERT_EQ(incoming.size(), 2u);
  EXPECT_EQ(incoming[0]["level"], "info");
  EXPECT_EQ(incoming[0]["type"], "chat");
  EXPECT_EQ(incoming[0]["room"], "p1");
  EXPECT_EQ(incoming[0]["contentLen"], 6);
  EXPECT_EQ(incoming[0]["client"].get<std::string>().size(), 36u);

  auto waitGone = [&](std::size_t left) {
    for (int i = 0; i < 250 && h.hub->ClientCount() > left; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(h.hub->ClientCount(), left);
  };
  auto b = h.connect();
  framesUntilPong(*b);
  b->close(1001);  // going away: nothing to report
  waitGone(1);
  EXPECT_EQ(h.logged("read error").size(), 0u);
  a->close(1000);
  waitGone(0);
  const auto errors = h.logged("read error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["client"], incoming[0]["client"]);
  // The loop logs the unregister just after the client leaves the count.
  for (int i = 0; i < 250 && h.logged("client unregistered").size() < 2; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(h.logged("client unregistered").size(), 2u);
}

TEST(Hub, CloseDropsEveryConnection) {
  Hub h;
  auto a = h.connect();
  auto b = h.connect();
  framesUntilPong(*a);
  framesUntilPong(*b);
  EXPECT_EQ(h.hub->ClientCount(), 2u);
  h.hub->Close();
  EXPECT_TRUE(a->waitClosed());
  EXPECT_TRUE(b->waitClosed());
  for (int i = 0; i < 100 && h.hub->ClientCount() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(h.hub->ClientCount(), 0u);
}

}  // namespace
}  // namespace orbilune::websocket

namespace orbilune::websocket {
namespace {

int threadCount() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int n = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "Threads: %d", &n) == 1) break;
  }
  std::fclose(f);
  return n;
}

// A handler whose calls hang until released, as on a model that never
// answers: how many run at once, and which rooms were acted on.
class HangingWork {
 public:
  void operator()(const std::string&, const WSMessage& m) {
    std::unique_lock lk(mu_);
    ++running_;
    peak_ = std::max(peak_, running_);
    rooms_.push_back(m.Room);
    changed_.notify_all();
    changed_.wait(lk, [&] { return released_; });
    --running_;
    changed_.notify_all();
  }
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    changed_.notify_all();
  }
  bool waitStarted(std::size_t n) {
    std::unique_lock lk(mu_);
    return changed_.wait_for(lk, 5s, [&] { return rooms_.size() >= n; });
  }
  std::size_t peak() {
    std::lock_guard lk(mu_);
    return peak_;
  }
  std::vector<std::string> rooms() {
    std::lock_guard lk(mu_);
    return rooms_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool released_ = false;
  std::size_t running_ = 0;
  std::size_t peak_ = 0;
  std::vector<std::string> rooms_;
};

// Frames the handler acts on take one of N workers; k more wait across
// every room; past that the frame is still relayed and its sender alone
// hears the busy reply. Once the workers free, other rooms are served.
TEST(Hub, RelayedFrameWorkIsBoundedAcrossRoomsAndPastTheQueueTheSenderHearsBusy) {
  constexpr std::size_t kWorkers = 3;
  constexpr std::size_t kQueue = 5;
  constexpr int kFrames = 60;
  auto work = std::make_shared<HangingWork>();
  Hub h({}, std::make_shared<RoomProtocol>([work](const std::string& id, const WSMessage& m) { (*work)(id, m); }),
        {.frameWorkers = kWorkers, .frameQueue = kQueue});
  struct ReleaseAtEnd {
    std::shared_ptr<HangingWork> work;
    ~ReleaseAtEnd() { work->release(); }  // before the hub joins its workers
  } releaseAtEnd{work};
  auto a = h.connect();
  auto member = h.connect();
  auto other = h.connect();
  join(*member, "busy");
  join(*other, "other");
  const int idle = threadCount();

  for (int seq = 1; seq <= kFrames; ++seq) ASSERT_TRUE(a->sendText(chat("busy", seq)));
  const std::vector<std::string> toSender = framesUntilPong(*a);
  ASSERT_TRUE(work->waitStarted(kWorkers));
  EXPECT_LE(threadCount(), idle + static_cast<int>(kWorkers) + 2);

  // The first N + k were taken; each later one was answered, in order.
  ASSERT_EQ(toSender.size(), kFrames - kWorkers - kQueue);
  for (std::size_t i = 0; i < toSender.size(); ++i) {
    const auto busy = nlohmann::json::parse(toSender[i]);
    EXPECT_EQ(busy["type"], "error");
    EXPECT_EQ(busy["room"], "busy");
    EXPECT_EQ(busy["content"], "server busy, try again");
    EXPECT_EQ(busy["payload"], (nlohmann::json{{"content", "server busy, try again"}, {"errorCode", "SERVER_BUSY"}}));
    EXPECT_EQ(busy["seq"], static_cast<int64_t>(kWorkers + kQueue + 1 + i));
  }
  // Every frame still reached the room and its history.
  for (int seq = 1; seq <= kFrames; ++seq) ASSERT_EQ(nextRelayed(*member), chat("busy", seq));
  EXPECT_EQ(h.hub->Snapshot("busy").size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(h.logged("frame refused: server busy").size(), toSender.size());

  // The queue is shared: another room's frame is refused too while it is full.
  ASSERT_TRUE(other->sendText(chat("other", 1)));
  const auto refused = framesUntilPong(*other);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(refused[0])["seq"], 1);

  work->release();
  ASSERT_TRUE(work->waitStarted(kWorkers + kQueue));
  EXPECT_EQ(work->peak(), kWorkers);
  // The workers free as the queue drains; a later frame elsewhere is served.
  std::vector<std::string> extra;
  for (int tries = 0; tries < 100 && work->rooms().size() < kWorkers + kQueue + 1; ++tries) {
    ASSERT_TRUE(other->sendText(chat("other", 2)));
    extra = framesUntilPong(*other);
    if (work->waitStarted(kWorkers + kQueue + 1)) break;
  }
  const auto rooms = work->rooms();
  ASSERT_EQ(rooms.size(), kWorkers + kQueue + 1);
  EXPECT_EQ(rooms.back(), "other");
  EXPECT_EQ(std::count(rooms.begin(), rooms.end(), "busy"), static_cast<std::ptrdiff_t>(kWorkers + kQueue));
}

std::string chatOf(std::string_view room, std::size_t bytes) {
  return R"({"type":"chat","room":")" + std::string(room) + R"(","content":")" + std::string(bytes, 'x') + R"("})";
}

// Past the byte cap the rooms stored to least recently go first; a room
// with a member, or pinned by a run, stays; every kept room still replays.
TEST(Hub, HistoryBytesStayWithinTheirCapAndHeldRoomsAreKept) {
  constexpr std::size_t kCap = 64 * 1024;
  Hub h({}, std::make_shared<RoomProtocol>(), {.historyBytes = kCap});
  auto keeper = h.connect();
  auto a = h.connect();
  auto newcomer = h.connect();
  const std::string kept = chatOf("kept", 2000);
  ASSERT_TRUE(keeper->sendText(kept));  // the sender joins, and stays
  framesUntilPong(*keeper);
  const std::string pinnedFrame = R"({"type":"ai_reply","room":"pinned","content":"run under way"})";
  ASSERT_TRUE(h.hub->BroadcastToRoom("pinned", pinnedFrame));
  auto pin = h.rooms->Pin("pinned");

  for (int i = 0; i < 300; ++i) {
    const std::string room = "r" + std::to_string(i);
    ASSERT_TRUE(a->sendText(chatOf(room, 1000)));
    ASSERT_TRUE(a->sendText(R"({"type":"leave","room":")" + room + R"("})"));
    if (i % 20 == 19) {
      framesUntilPong(*a);
      ASSERT_LE(h.rooms->HistoryBytes(), kCap) << i;
    }
  }
  framesUntilPong(*a);
  EXPECT_LE(h.rooms->HistoryBytes(), kCap);
  EXPECT_GT(h.rooms->HistoryBytes(), kCap / 2);
  EXPECT_EQ(h.rooms->HistoryByteCap(), kCap);

  EXPECT_EQ(join(*newcomer, "kept"), std::vector<std::string>{kept});
  EXPECT_EQ(join(*newcomer, "pinned"), std::vector<std::string>{pinnedFrame});
  EXPECT_EQ(join(*newcomer, "r299"), std::vector<std::string>{chatOf("r299", 1000)});
  EXPECT_EQ(join(*newcomer, "r0"), std::vector<std::string>{});

  // Unpinned and left, the room is evicted like any other.
  pin.reset();
  ASSERT_TRUE(newcomer->sendText(R"({"type":"leave","room":"pinned"})"));
  for (int i = 300; i < 400; ++i) {
    ASSERT_TRUE(a->sendText(chatOf("r" + std::to_string(i), 1000)));
    ASSERT_TRUE(a->sendText(R"({"type":"leave","room":"r)" + std::to_string(i) + R"("})"));
  }
  framesUntilPong(*a);
  EXPECT_LE(h.rooms->HistoryBytes(), kCap);
  EXPECT_EQ(join(*newcomer, "pinned"), std::vector<std::string>{});
  EXPECT_EQ(join(*newcomer, "kept"), std::vector<std::string>{kept});
}


std::string chatOf(std::string_view room, std::size_t bytes, int seq) {
  return R"({"type":"chat","room":")" + std::string(room) + R"(","content":")" + std::string(bytes, 'x') +
         R"(","seq":)" + std::to_string(seq) + "}";
}

// The hub's refusal of a room past the connection's rooms, as an AI reply.
void expectTooManyRooms(const std::string& frame, std::string_view room, int seq) {
  const auto j = nlohmann::json::parse(frame, nullptr, false);
  EXPECT_EQ(j.value("type", ""), "ai_reply") << frame;
  EXPECT_EQ(j.value("room", ""), room) << frame;
  EXPECT_EQ(j.value("from", ""), "协调者") << frame;
  EXPECT_EQ(j.value("id", ""), "ai-" + std::to_string(seq)) << frame;
  EXPECT_EQ(j.value("seq", -1), seq) << frame;
  EXPECT_EQ(j["payload"], (nlohmann::json{{"content", std::string(kTooManyRoomsText)}, {"errorCode", "TOO_MANY_ROOMS"}}))
      << frame;
}

// One connection sends a 60 KB chat to each of 1,100 rooms: past 1,000 each
// frame is answered with the refusal and neither stored nor relayed, and
// the byte cap holds throughout while every room keeps its member, the
// oldest frames yielding. A join or a task frame past the bound is refused
// alike; leaving a room makes room for another.
TEST(Hub, OneConnectionIsInAtMost1000RoomsAndTheCapHoldsAcrossMemberRooms) {
  constexpr std::size_t kCap = 16u << 20;
  constexpr int kRooms = 1100;
  constexpr std::size_t kContent = 60 * 1000;
  Hub h({}, std::make_shared<RoomProtocol>(), {.historyBytes = kCap});
  auto a = h.connect();
  auto watcher = h.connect();
  join(*watcher, "r1050");
  join(*watcher, "r999");

  std::atomic<bool> sending{true};
  std::atomic<std::size_t> peak{0};
  std::thread poller([&] {
    while (sending.load()) {
      peak = std::max(peak.load(), h.rooms->HistoryBytes());
      std::this_thread::yield();
    }
  });
  std::vector<std::string> refusals;
  for (int i = 0; i < kRooms; ++i) {
    ASSERT_TRUE(a->sendText(chatOf("r" + std::to_string(i), kContent, i + 1)));
    if (i % 50 == 49 || i == kRooms - 1) {
      // Busy replies may come too when the frame work piles up.
      for (auto& frame : framesUntilPong(*a)) {
        if (frame.find(R"("errorCode":"TOO_MANY_ROOMS")") != std::string::npos) refusals.push_back(std::move(frame));
      }
    }
  }
  sending = false;
  poller.join();
  EXPECT_LE(peak.load(), kCap);
  EXPECT_GT(h.rooms->HistoryBytes(), kCap / 2);

  ASSERT_EQ(refusals.size(), static_cast<std::size_t>(kRooms - 1000));
  for (std::size_t k = 0; k < refusals.size(); ++k) expectTooManyRooms(refusals[k], "r" + std::to_string(1000 + k), 1001 + static_cast<int>(k));
  EXPECT_TRUE(h.hub->RoomFrames("r1050").empty());
  EXPECT_EQ(h.logged("frame refused: too many rooms").size(), refusals.size());
  // The watcher got r999's frame live and nothing of r1050.
  EXPECT_EQ(framesUntilPong(*watcher), std::vector<std::string>{chatOf("r999", kContent, 1000)});

  // Every room still has its member; the oldest frames gave way.
  EXPECT_TRUE(h.hub->RoomFrames("r0").empty());
  EXPECT_EQ(h.hub->RoomFrames("r999"), std::vector<std::string>{chatOf("r999", kContent, 1000)});

  struct Case {
    std::string frame;
    std::string room;
    int seq;
  };
  for (const Case& c : {Case{R"({"type":"join","room":"extra","seq":7})", "extra", 7},
                        Case{R"({"type":"task","room":"extra","seq":8,"payload":{}})", "extra", 8},
                        Case{chatOf("extra", 10, 9), "extra", 9}}) {
    ASSERT_TRUE(a->sendText(c.frame));
    const auto replies = framesUntilPong(*a);
    ASSERT_EQ(replies.size(), 1u) << c.frame;
    expectTooManyRooms(replies[0], c.room, c.seq);
  }
  EXPECT_TRUE(h.hub->RoomFrames("extra").empty());

  ASSERT_TRUE(a->sendText(R"({"type":"leave","room":"r0"})"));
  EXPECT_EQ(join(*a, "extra"), std::vector<std::string>{});
  ASSERT_TRUE(a->sendText(chatOf("extra", 10, 10)));
  EXPECT_EQ(framesUntilPong(*a), std::vector<std::string>{});
  EXPECT_EQ(h.hub->RoomFrames("extra"), std::vector<std::string>{chatOf("extra", 10, 10)});
  EXPECT_LE(h.rooms->HistoryBytes(), kCap);
}

}  // namespace
}  // namespace orbilune::websocket

namespace orbilune::websocket {
namespace {

// A member that stops reading moves from the wake-up's own sends to its
// write loop and back, and may lose frames to its full queue; what reaches
// it is whole, in order and never twice, and a member that reads gets every
// frame meanwhile. Small and large frames mixed: small ones leave several
// to a send, large ones through the loop.
TEST(Hub, AMemberThatStopsReadingStopsNoOneAndGetsNoTornFrames) {
  Hub h;
  auto reader = h.connect();
  auto stalled = h.connect();
  auto sender = h.connect();
  for (auto* c : {reader.get(), stalled.get(), sender.get()}) join(*c, "fan");

  constexpr int kFrames = 1200;
  std::vector<std::string> sent;
  for (int i = 0; i < kFrames; ++i) {
    const std::string pad(i % 3 == 0 ? 3000 : i % 3 == 1 ? 900 : 10, 'a' + static_cast<char>(i % 26));
    sent.push_back(R"({"type":"chat","room":"fan","content":")" + pad + R"(","seq":)" + std::to_string(i) + "}");
  }
  std::vector<std::string> atReader;
  std::thread reading([&] {
    while (atReader.size() < sent.size()) {
      auto frame = reader->receiveText();
      if (!frame) return;
      atReader.push_back(std::move(*frame));
    }
  });
  for (const auto& frame : sent) ASSERT_TRUE(sender->sendText(frame));
  reading.join();
  EXPECT_TRUE(atReader == sent) << "the reading member got " << atReader.size() << " of " << sent.size();

  std::size_t next = 0;
  std::size_t got = 0;
  while (auto frame = stalled->receiveText(1s)) {
    const auto it = std::find(sent.begin() + static_cast<std::ptrdiff_t>(next), sent.end(), *frame);
    ASSERT_NE(it, sent.end()) << "torn, repeated or out of order after frame " << next << ": " << frame->substr(0, 60);
    next = static_cast<std::size_t>(it - sent.begin()) + 1;
    ++got;
  }
  EXPECT_GT(got, 100u);
  // Still served once it reads again.
  ASSERT_TRUE(sender->sendText(chat("fan", 7)));
  EXPECT_EQ(stalled->receiveText(), chat("fan", 7));
}

}  // namespace
}  // namespace orbilune::websocket
