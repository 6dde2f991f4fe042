/*
 * Runs an AgentRuntime end to end against a fake model server, a migrated database and a hub that
 * records frames. Chat messages and tasks go in at the runtime; the tests then read what came out
 * in three places: the request bodies the server received, the frames sent to the room, and the
 * database rows. Most tests call the runtime directly and check right after the call returns,
 * while the last one starts the event loop and has to wait for frames. A fixed clock lets whole
 * frames be compared as text.
 */
#include "internal/agent/agent_runtime.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "internal/service/tests/migrated_db.h"
#include "pkg/llm/openai_provider.h"
#include "pkg/platform/clock.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::agent {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// 2024-01-02T03:04:05.678901Z
constexpr auto kNow = std::chrono::system_clock::time_point(1704164645678901us);

// Keeps each broadcast as a (room, frame) pair in arrival order. The mutex matters once the event
// loop runs, because frames may then arrive while the test thread is waiting or reading.
class RecordingHub final : public websocket::Broadcaster {
 public:
  platform::Result<void> BroadcastToRoom(std::string_view room, std::string frame) override {
    std::lock_guard lk(mu_);
    frames_.push_back({std::string(room), std::move(frame)});
    cv_.notify_all();
    return {};
  }
  // Returns a copy taken under the lock, so a test can index it while more frames arrive.
  std::vector<std::pair<std::string, std::string>> frames() const {
    std::lock_guard lk(mu_);
    return frames_;
  }
  // Frames that came before the call count too, since the predicate is checked before sleeping.
  // Gives false if fewer than n have arrived after 10 seconds.
  bool waitFor(std::size_t n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, 10s, [&] { return frames_.size() >= n; });
  }

 private:
  mutable std::mutex mu_;  // guards frames_
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> frames_;
};

// Builds the smallest chat reply the tests need. Going through json escapes quotes in the content,
// and the extra brace level makes "choices" an array of one object.
std::string completion(const std::string& content) {
  return json{{"model", "m"},
              {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}}}
      .dump();
}

class AgentRuntimeTest : public ::testing::Test {
 protected:
  // The body runs after every member is built, so the runtime already exists when the route and
  // the agent row are added.
  AgentRuntimeTest() {
    // The reply depends only on the last message: "hello" gives "reply to hello", and the exact
    // text "fail" gives a 500.
    vendor.route("POST", "/v1/chat/completions", [](const orbilune::testing::RecordedRequest& r) {
      const auto body = json::parse(r.body);
      const std::string last = body["messages"].back()["content"];
      if (last == "fail") return orbilune::testing::jsonReply(500, R"({"error":{"message":"down"}})");
      return orbilune::testing::jsonReply(200, completion("reply to " + last));
    });
    // Starts offline with load 0, so a later "online:1" can only have been written by the runtime.
    db.exec("INSERT INTO agents (id, name, status, max_load, current_load, created_at, updated_at) "
            "VALUES ('coder', 'Coder', 'offline', 3, 0, 0, 0)");
  }

  std::vector<json> vendorBodies() const {
    std::vector<json> bodies;
    for (const auto& r : vendor.requests()) bodies.push_back(json::parse(r.body));
    return bodies;
  }
  json frame(std::size_t i) const { return json::parse(hub->frames().at(i).second); }
  // First column of the first row as text. A missing row fails the test but does not stop it, and
  // yields an empty string.
  std::string column(const std::string& sql) {
    auto row = db.db->queryRow(platform::Context::Background(), sql, {});
    EXPECT_TRUE(row) << sql;
    return row ? (*row)[0].bytes() : "";
  }

  // Declaration order counts: the runtime's initialiser uses vendor, db and hub, so they must come
  // first. They are also destroyed after it.
  orbilune::testing::FakeHttpServer vendor;
  service::testing::MigratedDb db;
  std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>();
  AgentRuntime runtime{
      AgentConfig{.ID = "coder",
                  .Name = "Coder",
                  .RoleDescription = "You write code.",
                  .MaxLoad = 3,
                  .LLMProvider = llm::NewOpenAIProvider(vendor.baseUrl(), "sk-test"),
                  .WSHub = hub},
      AgentRuntimeOptions{.db = db.db,
                          .logger = platform::Logger(std::make_shared<platform::LogSink>(stdout, platform::Level::Warn)),
                          .clock = std::make_shared<platform::FakeClock>(kNow)}};
};

TEST_F(AgentRuntimeTest, AChatTurnRepliesToTheRoomAndKeepsTheConversation) {
  ASSERT_TRUE(runtime.ReceiveMessage("p1", "user-1", "hello"));
  ASSERT_EQ(hub->frames().size(), 1u);
  EXPECT_EQ(hub->frames()[0].first, "p1");
  // Compared as raw text, which pins the key order as well. seq is the clock in microseconds; time
  // is the same instant with the .678901 fraction cut off.
  EXPECT_EQ(hub->frames()[0].second,
            R"({"type":"message","room":"p1","from":"coder","payload":{"agent":"Coder","content":"reply to hello"},)"
            R"("seq":1704164645678901,"time":"2024-01-02T03:04:05Z"})");

  ASSERT_TRUE(runtime.ReceiveMessage("p1", "user-1", "again"));
  const auto bodies = vendorBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0]["model"], "default");
  EXPECT_EQ(bodies[0]["temperature"], 0.7);
  EXPECT_EQ(bodies[0]["max_tokens"], 2048);
  EXPECT_EQ(bodies[0]["messages"], json::parse(R"([{"role":"system","content":"You write code."},
                                                    {"role":"user","content":"hello"}])"));
  // The second request repeats the system prompt, then the first question and its answer, then the
  // new message: four entries in all.
  EXPECT_EQ(bodies[1]["messages"], json::parse(R"([{"role":"system","content":"You write code."},
                                                    {"role":"user","content":"hello"},
                                                    {"role":"assistant","content":"reply to hello"},
                                                    {"role":"user","content":"again"}])"));

  // One project with a conversation: the heartbeat reports a load of 1.
  runtime.Heartbeat();
  EXPECT_EQ(column("SELECT status || ':' || current_load FROM agents WHERE id = 'coder'"), "online:1");
  // A second project opens a second conversation, so the next heartbeat writes 2.
  ASSERT_TRUE(runtime.ReceiveMessage("p2", "user-1", "other"));
  runtime.Heartbeat();
  EXPECT_EQ(db.count("SELECT current_load FROM agents WHERE id = 'coder'"), 2);
}

TEST_F(AgentRuntimeTest, RelevantExperiencesGoInASecondSystemMessage) {
  db.exec("INSERT INTO experience_items (id, type, category, content, tags, frequency, created_at, last_updated) "
          "VALUES ('e1', 'success', 'agent', 'deploy with the blue green switch', '[]', 1, '', '')");
  ASSERT_TRUE(runtime.ReceiveMessage("p1", "user-1", "how to deploy"));
  const auto bodies = vendorBodies();
  ASSERT_EQ(bodies.size(), 1u);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(bodies[0]["messages"][1],
            (json{{"role", "system"}, {"content", "Prior relevant experiences:\n- deploy with the blue green switch\n"}}));
  EXPECT_EQ(bodies[0]["messages"].size(), 3u);
}

// A model failure is not an error of ReceiveMessage: the call succeeds and the room is told
// instead.
TEST_F(AgentRuntimeTest, AFailedModelCallSendsAnErrorFrame) {
  auto sent = runtime.ReceiveMessage("p1", "user-1", "fail");
  ASSERT_TRUE(sent) << sent.error().message();
  ASSERT_EQ(hub->frames().size(), 1u);
  const json f = frame(0);
  EXPECT_EQ(f["type"], "message");
  EXPECT_EQ(f["payload"]["error"], true);
  const std::string content = f["payload"]["content"];
  EXPECT_EQ(content.rfind("LLM error: ", 0), 0u) << content;
  // Both searches give the same offset only if "content" is the payload's first key. This needs
  // the raw text, because parsing into json sorts the keys.
  EXPECT_EQ(hub->frames()[0].second.find(R"("payload":{"content":)"), hub->frames()[0].second.find("\"payload\""));
}

TEST_F(AgentRuntimeTest, ATaskCompletesItsRowAndReportsTheResult) {
  db.exec("INSERT INTO tasks (id, project_id, type, status, payload, created_at) "
          "VALUES ('t1', 'p1', 'code', 'pending', '{}', 0)");
  ASSERT_TRUE(runtime.HandleTask("t1", "p1", "code", R"({"description":"write it","lang":"go"})"));

  EXPECT_EQ(column("SELECT status FROM tasks WHERE id = 't1'"), "completed");
  // The stored result holds only the reply; the frame below adds the task_id.
  EXPECT_EQ(column("SELECT result FROM tasks WHERE id = 't1'"), R"({"result":"reply to write it"})");
  ASSERT_EQ(hub->frames().size(), 1u);
  EXPECT_EQ(hub->frames()[0].second,
            R"({"type":"task","room":"p1","from":"coder","payload":{"result":"reply to write it","task_id":"t1"},)"
            R"("seq":1704164645678901,"time":"2024-01-02T03:04:05Z"})");

  const auto bodies = vendorBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["model"], "default");
  // Tasks run at 0.5, chat turns at 0.7.
  EXPECT_EQ(bodies[0]["temperature"], 0.5);
  EXPECT_EQ(bodies[0]["max_tokens"], 2048);
  EXPECT_EQ(bodies[0]["lang"], "go");  // the payload rides along as extra fields
  EXPECT_EQ(bodies[0]["messages"], json::parse(R"([{"role":"system","content":"You write code."},
                                                    {"role":"user","content":"write it"}])"));

  EXPECT_EQ(column("SELECT content FROM experience_items"), "Completed task t1: write it");
  const auto tags = json::parse(column("SELECT tags FROM experience_items"));
  // The agent's ID comes first, then field names rather than their values. Array order is part of
  // the comparison.
  EXPECT_EQ(tags, json::parse(R"(["coder","project_id","task_id","type"])"));
}

TEST_F(AgentRuntimeTest, PayloadsThatAreNoObjectFailTheTask) {
  struct Case {
    std::string payload;
    std::string wantError;
  };
  for (const Case& c : {
           Case{"[1]", "invalid payload: json: cannot unmarshal array into Go value of type map[string]interface {}"},
           Case{"{oops", "invalid payload: invalid character 'o' looking for beginning of object key string"},
       }) {
    // Leaves a single fresh pending t1 for each round, so the first case's failed status cannot
    // pass for the second's.
    db.exec("DELETE FROM tasks");
    db.exec("INSERT INTO tasks (id, project_id, type, status, payload, created_at) "
            "VALUES ('t1', 'p1', 'code', 'pending', '{}', 0)");
    auto handled = runtime.HandleTask("t1", "p1", "code", c.payload);
    ASSERT_FALSE(handled);
    // The returned error lacks the "invalid payload: " prefix that the task row carries, so it is
    // added before comparing.
    EXPECT_EQ("invalid payload: " + handled.error().message(), c.wantError);
    EXPECT_EQ(column("SELECT status FROM tasks WHERE id = 't1'"), "failed");
    EXPECT_EQ(column("SELECT error FROM tasks WHERE id = 't1'"), c.wantError);
  }
  // The payload is rejected before the model is asked, and nothing is sent to the room.
  EXPECT_TRUE(hub->frames().empty());
  EXPECT_TRUE(vendor.requests().empty());
}

TEST_F(AgentRuntimeTest, ANumberDescriptionRunsWithAnEmptyOne) {
  db.exec("INSERT INTO tasks (id, project_id, type, status, payload, created_at) "
          "VALUES ('t1', 'p1', 'code', 'pending', '{}', 0)");
  ASSERT_TRUE(runtime.HandleTask("t1", "p1", "code", R"({"description":5})"));
  const auto bodies = vendorBodies();
  ASSERT_EQ(bodies.size(), 1u);
  // The 5 is not turned into "5": a description that is no string becomes an empty user message,
  // and the task still completes.
  EXPECT_EQ(bodies[0]["messages"].back(), (json{{"role", "user"}, {"content", ""}}));
  EXPECT_EQ(column("SELECT status FROM tasks WHERE id = 't1'"), "completed");
}

TEST_F(AgentRuntimeTest, TheEventLoopHandlesSubmittedMessagesAndTasks) {
  db.exec("INSERT INTO tasks (id, project_id, type, status, payload, created_at) "
          "VALUES ('t1', 'p1', 'code', 'pending', '{}', 0)");
  std::mutex seenMutex;
  std::vector<std::string> seen;
  runtime.SetRuntimeRecv([&](const AgentMessage& m) {
    std::lock_guard lk(seenMutex);
    seen.push_back(m.SenderID + ":" + m.Content);
  });
  runtime.Start();
  runtime.SubmitMessage("p1", "user-1", "hello");
  runtime.SubmitTask("t1", "p1", "code", R"({"description":"go"})");
  // One frame is due for the message and one for the task; stopping before both are in could cut
  // the work short.
  ASSERT_TRUE(hub->waitFor(2));
  runtime.Stop();

  std::vector<std::string> types;
  for (std::size_t i = 0; i < 2; ++i) types.push_back(frame(i)["type"]);
  // Sorted because the test does not fix which of the two finishes first.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"message", "task"}));
  std::lock_guard lk(seenMutex);
  // The callback saw the chat message only, not the task.
  EXPECT_EQ(seen, (std::vector<std::string>{"user-1:hello"}));
  EXPECT_EQ(column("SELECT status FROM agents WHERE id = 'coder'"), "online");  // the first heartbeat
}

}  // namespace
}  // namespace orbilune::agent
