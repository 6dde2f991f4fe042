// The project chat's room holder and task steps with no widget and no
// server: the hub, the chat database and the chat log are fakes, so each
// frame's effect on the list, the store and the log is seen directly.
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <vector>

#include "app/models/chat_frame.h"
#include "app/screens/project_chat_state.h"
#include "app/screens/task_steps.h"
#include "app/testing/debug_lines.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using namespace std::chrono_literals;
using core::Json;
using screens::chat::ChatMessage;
using screens::chat::ChatNotifier;
using screens::chat::ChatState;
using screens::chat::TaskStep;
using screens::chat::TaskStepsNotifier;
using services::ConnectionStatus;

// Drives the chat room's ChatNotifier and the task step parser with fakes in place of the hub, the
// database and the log. A frame handed to the fake socket goes through the notifier into its
// message list, and from there to the store and the log in queued steps, so tests drain the event
// loop before looking at those two. The fakes are shared by the tests and reset before each one.
// The step checks need none of them: they feed texts or message lists to the parser and to
// TaskStepsNotifier.
Q_DECLARE_METATYPE(TaskStep)

namespace {

// A hub inside the test: connecting finishes at once, frames sent are kept for inspection, and
// deliver plays the part of an incoming frame.
class FakeSocket final : public screens::chat::ChatSocket {
 public:
  ConnectionStatus status() const override { return status_; }
  ConnectCall connect() override {
    ++connects;
    // An unreachable hub leaves the status as it was, so the caller gets back for instance
    // reconnecting and must treat the send as failed.
    if (reachable) status_ = ConnectionStatus::connected;
    return ConnectCall::done(status_);
  }
  // One callback per room: subscribing again replaces the earlier one.
  void subscribe(const QString& room, Callback callback) override { rooms[room] = std::move(callback); }
  void unsubscribe(const QString& room) override { rooms.erase(room); }
  void send(const Json& frame, const std::optional<QString>& room) override {
    // The room is added to a copy after the frame's own keys, which is why it comes last in the
    // key order checked by the sending test.
    Json out = frame;
    if (room) out["room"] = room->toStdString();
    sent.push_back(out);
  }
  // The callback runs before this returns, so the message list can be checked right away. A room
  // nobody subscribed to makes at() throw, so wait until the notifier is ready.
  void deliver(const QString& room, const Json& frame) { rooms.at(room)(frame); }

  ConnectionStatus status_ = ConnectionStatus::disconnected;
  bool reachable = true;
  int connects = 0;
  std::map<QString, Callback> rooms;
  std::vector<Json> sent;
};

// A chat database in two vectors. Its calls are already complete when they return, except for
// init, which a test can hold open.
class FakeStore final : public screens::chat::ChatStore {
 public:
  Call<bool> init() override {
    // The call stays open until the test completes initGate, which gives time to act while the
    // room is still starting.
    if (holdInit) return initGate.pending();
    return Call<bool>::done(initOk ? Call<bool>::Outcome(true) : std::unexpected(QString("cannot open")));
  }
  Call<std::optional<services::ChatSession>> activeSession(const QString& projectId) override {
    // Searched from the end, so the session created last for the project is the active one.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
      if (it->second == projectId) return Call<std::optional<services::ChatSession>>::done(
          services::ChatSession{.id = it->first, .projectId = projectId});
    }
    return Call<std::optional<services::ChatSession>>::done(std::nullopt);
  }
  Call<QString> createSession(const QString& projectId) override {
    // Numbered from the count of sessions, which is unique as long as the tests add to the list
    // and do not remove from it between creates.
    const QString id = QStringLiteral("session_%1").arg(sessions.size() + 1);
    sessions.emplace_back(id, projectId);
    return Call<QString>::done(id);
  }
  Call<QList<services::ChatMessage>> sessionMessages(const QString& sessionId) override {
    QList<services::ChatMessage> out;
    for (const auto& m : rows) {
      if (m.sessionId == sessionId) out.push_back(m);
    }
    return Call<QList<services::ChatMessage>>::done(out);
  }
  Call<bool> save(const services::ChatMessage& message) override {
    // Ids are unique over the whole table, not per session. A second message under a used id is
    // refused as a database key would refuse it, so the notifier has to rename it to have it
    // stored.
    for (const auto& m : rows) {
      if (m.id == message.id) return Call<bool>::done(std::unexpected(QString("UNIQUE constraint failed")));
    }
    rows.push_back(message);
    return Call<bool>::done(true);
  }
  Call<bool> clearSession(const QString& sessionId) override {
    // Only the messages go; the session itself stays and can still be found as the active one.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const auto& m) { return m.sessionId == sessionId; }),
               rows.end());
    return Call<bool>::done(true);
  }
  QStringList ids() const {
    QStringList out;
    for (const auto& m : rows) out << m.id;
    return out;
  }

  bool initOk = true;
  bool holdInit = false;
  core::Completer<bool, QString> initGate;
  std::vector<std::pair<QString, QString>> sessions;  // id, project
  std::vector<services::ChatMessage> rows;
};

// Keeps the lines in memory and writes no file. The tests go by the number of lines: one for each
// message that was logged.
class FakeLog final : public screens::chat::ChatLog {
 public:
  services::ChatLogService::Call<bool> append(const QString& text, const QString& projectId, const QString& sender,
                                              const QDateTime& time) override {
    lines << QStringLiteral("%1|%2|%3").arg(projectId, services::ChatLogService::formatEntry(text, sender, time).trimmed());
    return services::ChatLogService::Call<bool>::done(true);
  }
  QStringList lines;
};

QStringList contents(const ChatState& s) {
  QStringList out;
  for (const ChatMessage& m : s.messages) out << m.message.content;
  return out;
}

QStringList ids(const ChatState& s) {
  QStringList out;
  for (const ChatMessage& m : s.messages) out << m.message.id;
  return out;
}

// Carries neither a time nor a sender, so two such frames with the same id differ in their content
// alone.
Json frame(const char* id, const char* content) { return Json{{"id", id}, {"type", "chat"}, {"room", "p1"}, {"content", content}}; }

}  // namespace

class ProjectChatStateTest : public QObject {
  Q_OBJECT

  FakeSocket socket_;
  // The fakes are members so that they outlive the notifiers, which work on them directly and not
  // on copies.
  FakeStore store_;
  FakeLog log_;

  // Builds a notifier and waits until it has loaded the stored conversation and subscribed its
  // room. A timeout only warns, so the test goes on and fails at its own checks. It must not be
  // used where startup is held or meant to fail.
  std::unique_ptr<ChatNotifier> started(const QString& project = "p1") {
    auto c = std::make_unique<ChatNotifier>(project, socket_, store_, log_, screens::chat::ChatRoomTiming{50ms, 50ms});
    if (!testing::spinUntil([&] { return c->ready(); }, 5s)) qWarning("the room was never subscribed");
    return c;
  }
  // Every queued store and log step has run.
  static void drain() { testing::settle(10); }

 private slots:
  // Qt Test calls this before each test function and each data row. The gate is renewed as well,
  // so one completed earlier does not open the next startup too soon.
  void init() {
    socket_ = FakeSocket{};
    store_.rows.clear();
    store_.sessions.clear();
    store_.initOk = true;
    store_.holdInit = false;
    store_.initGate = {};
    log_.lines.clear();
  }

  void frames_AreReadWithTheirKindsChecked_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("why");  // empty: read
    QTest::newRow("plain") << R"({"id":"a","content":"hi","sender_id":"qa","from":"x"})" << "";
    QTest::newRow("numeric content") << R"({"id":"a","content":7})" << "content: expected a text, got a number";
    QTest::newRow("numeric sender_id") << R"({"id":"a","sender_id":1})" << "sender_id";
    QTest::newRow("numeric from without sender_id") << R"({"id":"a","from":1})" << "from";
    // The from key is looked at only when there is no sender_id, so its wrong kind does no harm
    // here. The time key stands behind created_at in the same way.
    QTest::newRow("numeric from beside sender_id") << R"({"id":"a","sender_id":"qa","from":1})" << "";
    QTest::newRow("numeric agent_status") << R"({"id":"a","agent_status":2})" << "agent_status";
    QTest::newRow("numeric time") << R"({"id":"a","time":5})" << "time";
    QTest::newRow("numeric time beside created_at") << R"({"id":"a","created_at":"x","time":5})" << "";
    // A number is accepted for created_at where the time key refuses one, but a fractional one
    // yields no time; the check at the end of the test confirms that.
    QTest::newRow("double created_at gives no time") << R"({"id":"a","created_at":1.5})" << "";
  }
  void frames_AreReadWithTheirKindsChecked() {
    QFETCH(QString, json);
    QFETCH(QString, why);
    const auto read = models::readChatFrame(Json::parse(json.toStdString()));
    if (why.isEmpty()) {
      // The error may be read only when there is one, hence the condition around the message.
      QVERIFY2(read.has_value(), read ? "" : read.error().c_str());
    } else {
      QVERIFY(!read);
      QVERIFY2(QString::fromStdString(read.error()).contains(why), read.error().c_str());
    }
    QVERIFY(!models::readChatFrame(Json::parse(R"({"id":"a","created_at":1.5})"))->time);
    QCOMPARE(models::readChatFrame(Json::parse(R"({"id":"a","sender_id":"qa","from":"c"})"))->senderId, QString("qa"));
  }

  void incoming_NoIdPlaceholdersAndDroppedFrames() {
    auto c = started();
    // Without an id a frame could be neither stored nor recognised on a replay, so it is dropped.
    socket_.deliver("p1", Json{{"type", "chat"}, {"room", "p1"}, {"content", "no id"}});
    QVERIFY(c->state().messages.isEmpty());

    // Three frames without usable text, each given a placeholder: busy reads as thinking, online
    // as waiting for input, and no status at all as processing. Content made of blanks counts as
    // none.
    socket_.deliver("p1", Json{{"id", "e1"}, {"type", "collab_think"}, {"room", "p1"}, {"from", "architect"},
                               {"agent_status", "busy"}});
    socket_.deliver("p1", Json{{"id", "e2"}, {"room", "p1"}, {"content", "  "}, {"agent_status", "online"}});
    socket_.deliver("p1", Json{{"id", "e3"}, {"room", "p1"}, {"sender_type", "system"}});
    QCOMPARE(contents(c->state()), (QStringList{"🔄 正在思考和处理中...", "💬 正在等待输入...", "⏳ 正在处理..."}));
    QCOMPARE(c->state().messages[0].message.senderId, QString("architect"));
    QCOMPARE(c->state().messages[0].agentStatus, screens::chat::AgentStatus::busy);
    QCOMPARE(c->state().messages[2].senderType, screens::chat::SenderType::system);
    QCOMPARE(c->state().messages[2].message.senderId, QString());

    // Collects the debug lines that start with this text, so the dropped frame can be seen to
    // leave exactly one.
    testing::DebugLines debug("Error handling incoming message: ");
    // The wrong kind makes the whole frame unreadable. It is reported and dropped, and the room
    // goes on with the messages it has.
    socket_.deliver("p1", Json{{"id", "n1"}, {"room", "p1"}, {"content", 42}});
    QCOMPARE(c->state().messages.size(), 3);
    const QStringList lines = debug.take();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains("content"), qPrintable(lines[0]));

    drain();
    // The frame without an id and the unreadable one must not reach the store either.
    QCOMPARE(store_.ids(), (QStringList{"e1", "e2", "e3"}));
    QCOMPARE(store_.rows[0].senderName, QString("架构师"));
    // An empty sender id gets the general name, while a known one such as architect is translated.
    QCOMPARE(store_.rows[2].senderName, QString("Agent"));
    QVERIFY(!store_.rows[2].isFromMe);
    QCOMPARE(log_.lines.size(), 3);
  }

  void displayNames() {
    QCOMPARE(screens::chat::senderDisplayName("qa"), QString("测试工程师"));
    QCOMPARE(screens::chat::senderDisplayName("user"), QString("我"));
    QCOMPARE(screens::chat::senderDisplayName(""), QString("Agent"));
    // An id without a translation is shown unchanged.
    QCOMPARE(screens::chat::senderDisplayName("writer"), QString("writer"));
  }

  void sending_FrameKeysEchoAndAnUnreachableHub() {
    // Connected from the start, so sending does not depend on a connect attempt.
    socket_.status_ = ConnectionStatus::connected;
    auto c = started();
    std::optional<bool> ok;
    c->sendMessage("你好").then([&](const auto& o) { ok = *o; });
    c->sendMessage("again").then([](const auto&) {});
    QVERIFY(testing::spinUntil([&] { return ok.has_value(); }));
    QVERIFY(*ok);
    QCOMPARE(socket_.sent.size(), std::size_t(2));
    // A reference into the vector of sent frames: it holds only until another frame is added, so
    // it is last used before the next send.
    const Json& f = socket_.sent[0];
    std::vector<std::string> keys;
    for (auto it = f.begin(); it != f.end(); ++it) keys.push_back(it.key());
    // The order counts too: keys are compared as they were inserted, with the room appended by the
    // fake socket.
    QCOMPARE(keys, (std::vector<std::string>{"id", "type", "content", "sender_type", "room"}));
    const QString id = QString::fromStdString(f["id"].get<std::string>());
    QVERIFY(id.startsWith("local_"));
    // Two sends in one millisecond still get two ids.
    QVERIFY(socket_.sent[1]["id"] != f["id"]);
    QCOMPARE(c->state().messages[0].senderType, screens::chat::SenderType::user);

    // The hub handing our own frame back is dropped once.
    socket_.deliver("p1", Json{{"id", id.toStdString()}, {"room", "p1"}, {"content", "你好"}});
    QCOMPARE(c->state().messages.size(), 2);
    drain();
    QCOMPARE(store_.rows.size(), std::size_t(2));
    QVERIFY(store_.rows[0].isFromMe);
    QCOMPARE(store_.rows[0].senderName, QString("我"));

    // Now neither the current status nor a new connect attempt gives a connection.
    socket_.status_ = ConnectionStatus::reconnecting;
    socket_.reachable = false;
    std::optional<bool> offline;
    c->sendMessage("lost").then([&](const auto& o) { offline = *o; });
    QVERIFY(testing::spinUntil([&] { return offline.has_value(); }));
    // A failed send reports false and leaves no trace: no frame goes out and no message is shown.
    QVERIFY(!*offline);
    QCOMPARE(socket_.sent.size(), std::size_t(2));
    QCOMPARE(c->state().messages.size(), 2);
  }

  void replays_AreSkippedAndAReusedIdIsKeptApart() {
    auto c = started();
    socket_.deliver("p1", Json{{"id", "ai-1"}, {"room", "p1"}, {"from", "协调者"}, {"content", "one"},
                               {"time", "2025-03-07T10:00:00Z"}});
    socket_.deliver("p1", frame("dup", "first"));
    // The same id with another text is a different message. It is kept as dup#1, because the store
    // would refuse a second dup.
    socket_.deliver("p1", frame("dup", "second"));
    // The join replay of the same frames.
    socket_.deliver("p1", Json{{"id", "ai-1"}, {"room", "p1"}, {"from", "协调者"}, {"content", "one"},
                               {"time", "2025-03-07T10:00:00Z"}});
    socket_.deliver("p1", frame("dup", "first"));
    socket_.deliver("p1", frame("dup", "second"));
    // The replayed frames are matched against id and content as first received, so the second dup
    // is found again under its changed id and does not become dup#2.
    QCOMPARE(ids(c->state()), (QStringList{"ai-1", "dup", "dup#1"}));
    drain();
    QCOMPARE(store_.ids(), (QStringList{"ai-1", "dup", "dup#1"}));
    QCOMPARE(log_.lines.size(), 3);

    // A new conversation empties the list, not what this run has seen.
    std::optional<bool> fresh;
    c->startNewConversation().then([&](const auto& o) { fresh = *o; });
    QVERIFY(testing::spinUntil([&] { return fresh.has_value(); }));
    QVERIFY(*fresh);
    QVERIFY(c->state().messages.isEmpty());
    QVERIFY(c->state().hasMore);
    // The list is empty by now, so only the memory of frames already seen can stop this old one
    // from coming back.
    socket_.deliver("p1", frame("dup", "first"));
    QVERIFY(c->state().messages.isEmpty());

    // A later run loads the stored conversation, and the replay adds nothing.
    c.reset();
    // The second project gets a session and rows as an earlier run would have left them, including
    // a message whose id had been changed.
    store_.sessions.emplace_back("session_old", "p2");
    store_.rows.clear();
    for (const char* id : {"ai-9", "x#1"}) {
      services::ChatMessage row;
      row.id = id;
      row.sessionId = "session_old";
      row.projectId = "p2";
      // Compared as text through QString; two plain char pointers would be compared by address.
      row.content = id == QString("ai-9") ? "answer" : "again";
      // The same instant as 2025-03-07T10:00:00Z in milliseconds, so the replay below agrees with
      // the stored row in time as well as in id and text.
      row.createdAt = 1741341600000;
      store_.rows.push_back(row);
    }
    auto next = started("p2");
    QCOMPARE(ids(next->state()), (QStringList{"ai-9", "x#1"}));
    // Loading a stored conversation leaves nothing more to fetch, unlike a new conversation, which
    // starts with hasMore set.
    QVERIFY(!next->state().hasMore);
    socket_.deliver("p2", Json{{"id", "ai-9"}, {"room", "p2"}, {"content", "answer"}, {"time", "2025-03-07T10:00:00Z"}});
    // The hub knows this message by its first id, x, while the store holds it as x#1. It must be
    // found there even though the frame brings no time.
    socket_.deliver("p2", Json{{"id", "x"}, {"room", "p2"}, {"content", "again"}});
    QCOMPARE(next->state().messages.size(), 2);
    // Same id, another instant: a new message.
    socket_.deliver("p2", Json{{"id", "ai-9"}, {"room", "p2"}, {"content", "answer"}, {"time", "2025-03-07T11:00:00Z"}});
    QCOMPARE(ids(next->state()), (QStringList{"ai-9", "x#1", "ai-9#1"}));
  }

  void startup_KeepsWhatWasShownMeanwhileAndStoresItAfter() {
    services::ChatMessage row;
    row.id = "old";
    row.sessionId = "session_a";
    row.projectId = "p1";
    row.content = "stored";
    row.contentType = "code";
    row.isFromMe = true;
    store_.sessions.emplace_back("session_a", "p1");
    store_.rows.push_back(row);
    // Startup now stops at opening the store, before a session is known, while the hub is already
    // connected.
    store_.holdInit = true;
    socket_.status_ = ConnectionStatus::connected;
    ChatNotifier c("p1", socket_, store_, log_, screens::chat::ChatRoomTiming{50ms, 50ms});
    // No session id yet: a new conversation is refused.
    std::optional<bool> fresh;
    c.startNewConversation().then([&](const auto& o) { fresh = *o; });
    std::optional<bool> sent;
    // Sending does not wait for the store: the frame goes out and the message is shown, while its
    // saving is put off.
    c.sendMessage("early").then([&](const auto& o) { sent = *o; });
    QVERIFY(testing::spinUntil([&] { return sent.has_value() && fresh.has_value(); }));
    QVERIFY(*sent);
    QVERIFY(!*fresh);
    drain();
    // The one row is the old message; the early one has no session to be stored under yet.
    QCOMPARE(store_.rows.size(), std::size_t(1));

    // Lets startup continue: it finds the session, loads its messages and subscribes the room.
    store_.initGate.complete(true);
    QVERIFY(testing::spinUntil([&] { return c.ready(); }));
    // Stored messages are placed before the one shown meanwhile, so loading neither loses it nor
    // breaks the order.
    QCOMPARE(contents(c.state()), (QStringList{"stored", "early"}));
    QCOMPARE(c.state().messages[0].contentType, screens::chat::ContentType::code);
    // Read from the row's isFromMe flag.
    QCOMPARE(c.state().messages[0].senderType, screens::chat::SenderType::user);
    drain();
    QCOMPARE(store_.rows.size(), std::size_t(2));
    QCOMPARE(store_.rows[1].content, QString("early"));
    // Only the early message is logged. Loading the old one from the store must not log it a
    // second time.
    QCOMPARE(log_.lines.size(), 1);
  }

  void startup_ThatFailsStoresNothing() {
    store_.initOk = false;
    socket_.status_ = ConnectionStatus::connected;
    ChatNotifier c("p1", socket_, store_, log_);
    QSignalSpy ended(&c, &ChatNotifier::startupEnded);
    // The spy is attached after the constructor, so this works only because startup ends later,
    // from the event loop. started() would not do here: it waits for a room that is never
    // subscribed.
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.at(0).at(0).toBool(), false);
    QVERIFY(socket_.rooms.empty());
    std::optional<bool> sent;
    c.sendMessage("shown only").then([&](const auto& o) { sent = *o; });
    QVERIFY(testing::spinUntil([&] { return sent.has_value(); }));
    drain();
    // The chat stays usable without a store: the message is shown, and nothing is saved because
    // there is no session.
    QCOMPARE(c.state().messages.size(), 1);
    QVERIFY(store_.rows.empty());
  }

  void loadMore_ShowsLoadingOnceThenHasNoMore() {
    auto c = started();
    // The loading flag is set before the call returns. The second call finds it set, and once
    // loading has ended with no more to fetch, the third must not set it again.
    c->loadMore();
    QVERIFY(c->state().isLoading);
    c->loadMore();
    QVERIFY(testing::spinUntil([&] { return !c->state().isLoading; }));
    QVERIFY(!c->state().hasMore);
    c->loadMore();
    QVERIFY(!c->state().isLoading);
  }

  void steps_Parser_data() {
    QTest::addColumn<QList<TaskStep>>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<TaskStep>>("after");
    const auto step = [](int n, const char* status, std::optional<QString> detail) {
      return TaskStep{QStringLiteral("步骤 %1").arg(n), status, detail};
    };
    const QList<TaskStep> idle = screens::chat::idleSteps();
    // The first real event replaces the idle list. The detail is the text in the brackets; the
    // quoted line below it is ignored.
    QTest::newRow("start on the idle list") << idle << "🔧 **@writer** 开始执行【调研】...\n> 查资料"
                                           << QList<TaskStep>{step(1, "running", "调研")};
    // The count sets the number of steps. Only the first bracketed name is used, so the other
    // steps get the waiting text even though their names are in the message.
    QTest::newRow("three planned steps") << idle << "✅ 任务已拆解为 3 个步骤：\n1.【调研】\n2.【写作】\n3.【校对】"
                                         << QList<TaskStep>{step(1, "pending", "调研"), step(2, "pending", "待执行"),
                                                            step(3, "pending", "待执行")};
    // The percentage is the share of steps done after this one: two of four gives 50. The figure
    // on the earlier step stays as it was written, at 25.
    QTest::newRow("completion at 50%")
        << QList<TaskStep>{step(1, "done", "a (25%)"), step(2, "running", "b"), step(3, "pending", "c"), step(4, "pending", "d")}
        << "✅ **@w** 完成【b】"
        << QList<TaskStep>{step(1, "done", "a (25%)"), step(2, "done", "b (50%)"), step(3, "pending", "c"), step(4, "pending", "d")};
    // One of three is 33 percent. The word for completion may also follow the brackets.
    QTest::newRow("completion at 33%")
        << QList<TaskStep>{step(1, "running", "a"), step(2, "pending", "b"), step(3, "pending", "c")} << "✅ 【a】完成"
        << QList<TaskStep>{step(1, "done", "a (33%)"), step(2, "pending", "b"), step(3, "pending", "c")};
    // The tick is required, so ordinary text that mentions a completion does not move a step.
    QTest::newRow("completion without the tick") << QList<TaskStep>{step(1, "running", "a")} << "完成【a】"
                                                 << QList<TaskStep>{step(1, "running", "a")};
    QTest::newRow("assignment with an ascii name") << idle << "📢 任务【调研】分配给 **@writer_2**"
                                                   << QList<TaskStep>{step(1, "running", "调研 (writer_2)")};
    // The name after the at sign is matched in ASCII characters only. Without a match the step
    // still starts, but no name is added.
    QTest::newRow("a Chinese at-name does not match") << idle << "📢 任务【调研】分配给 **@写手**"
                                                      << QList<TaskStep>{step(1, "running", "调研")};
    // With no usable count the list keeps its two steps, yet the text is still read as a new plan:
    // the first step goes back to pending with the new detail.
    QTest::newRow("a count of 0 keeps the length")
        << QList<TaskStep>{step(1, "done", "a"), step(2, "pending", "b")} << "任务已拆解为 0 个步骤【新】"
        << QList<TaskStep>{step(1, "pending", "新"), step(2, "pending", "b")};
    QTest::newRow("a count past the cap is no count") << idle << "任务已拆解为 999999999 个步骤"
                                                      << idle;
    // The digits do not fit an int. The count is dropped, but the bracketed name is still taken.
    QTest::newRow("a count past int is no count") << idle << "任务已拆解为 123456789012345678901 个步骤【x】"
                                                  << QList<TaskStep>{step(1, "pending", "x")};
    QTest::newRow("failure") << QList<TaskStep>{step(1, "running", "a")} << "❌ 任务执行遇到问题，请检查日志。run_id=1"
                             << QList<TaskStep>{step(1, "error", "执行失败")};
    QTest::newRow("acceptance") << QList<TaskStep>{step(1, "running", "a")} << "✅ 【a】验收通过"
                                << QList<TaskStep>{step(1, "done", "a (验收通过)")};
    // Both rules fire on one text, one after the other. The assignment takes the first pending
    // step and makes it running, so the start finds the second step as the next pending one and
    // marks that too, with the same detail.
    QTest::newRow("assignment and start mark two steps")
        << QList<TaskStep>{step(1, "pending", "a"), step(2, "pending", "b")} << "【a】分配给 @x，开始执行"
        << QList<TaskStep>{step(1, "running", "a (x)"), step(2, "running", "a")};
  }
  void steps_Parser() {
    QFETCH(QList<TaskStep>, before);
    QFETCH(QString, text);
    QFETCH(QList<TaskStep>, after);
    const QList<TaskStep> got = screens::chat::parseCollabEventForSteps(before, text);
    // Checked first because a failed comparison leaves the function, so the loop cannot read past
    // the shorter list. The fields are compared one by one so that a failure shows which one
    // differs.
    QCOMPARE(got.size(), after.size());
    for (int i = 0; i < got.size(); ++i) {
      QCOMPARE(got[i].title, after[i].title);
      QCOMPARE(got[i].status, after[i].status);
      QCOMPARE(got[i].detail, after[i].detail);
    }
  }

  void steps_EachMessageIsParsedOnce() {
    // Only id and text are set: the id tells whether a message was already parsed, and the text is
    // what gets parsed.
    auto msg = [](const char* id, const char* text) {
      ChatMessage m;
      m.message.id = id;
      m.message.content = text;
      return m;
    };
    TaskStepsNotifier steps;
    ChatState chat;
    // Parsed in order: the first makes two steps, the second starts step one, the third completes
    // it. Step two is left pending, ready to reveal a repeat.
    chat.messages = {msg("a", "任务已拆解为 2 个步骤【x】"), msg("b", "开始执行【x】"), msg("c", "✅ 完成【x】")};
    steps.follow(chat);
    QCOMPARE(steps.state()[0].status, QString("done"));
    QCOMPARE(steps.state()[1].status, QString("pending"));
    // The same conversation again (a loading flag changed, say) moves nothing.
    chat.isLoading = true;
    // If the start message were parsed again, it would find step one done and set step two
    // running.
    steps.follow(chat);
    steps.follow(chat);
    QCOMPARE(steps.state()[1].status, QString("pending"));
    chat.messages.push_back(msg("d", "开始执行【y】"));
    steps.follow(chat);
    QCOMPARE(steps.state()[1].status, QString("running"));
    // An emptied conversation starts over: the same ids parse again.
    steps.follow(ChatState{});
    chat.messages = {msg("a", "任务已拆解为 3 个步骤【z】")};
    steps.follow(chat);
    QCOMPARE(steps.state().size(), 3);

    // Indexes count from zero and there are three steps, so 5 is out of range and must be ignored,
    // while 2 is the last step.
    steps.updateStep(5, TaskStep{"x", "done", std::nullopt});
    steps.updateStep(2, TaskStep{"步骤 3", "error", std::nullopt});
    QCOMPARE(steps.state()[2].status, QString("error"));
  }
};

// Runs with a core application only: nothing here needs a window system, but the queued steps and
// waits do need an event loop.
QTEST_GUILESS_MAIN(ProjectChatStateTest)
#include "project_chat_state_test.moc"
