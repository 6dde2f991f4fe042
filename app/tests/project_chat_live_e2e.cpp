// The project chat's room holder against the real orbilune-server's hub:
// frames of another client shown, stored and logged; the app's own chat
// frame as the hub relays it and the coordinator's answers; the send that
// finds no server; a second run over the stored conversation and the join
// replay; zoned times in local time.
#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "app/screens/project_chat_providers.h"
#include "app/testing/chat_files.h"
#include "app/tests/live_app_test.h"
#include "app/testing/wait.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;
using screens::chat::ChatMessage;
using screens::chat::ChatNotifier;
using services::ConnectionStatus;

// Each coordinator answer is compared with this exact text, and its occurrences in the log are
// counted, so a change in the server's wording breaks both checks.
const QString kNoModelReply = QStringLiteral("抱歉，我现在无法处理您的请求。请检查LLM API配置是否正确，然后重试。");

// Another client of the hub, in the rooms it names.
struct Helper {
  explicit Helper(const QString& url) : ws(services::WebSocketOptions{url, dir.filePath("helper_ws.log"), {}}) {}
  // The handler is registered before connecting, so no early frame is missed. It captures this, so
  // a joined Helper must stay where it is. Tests that only send skip this and call ws.connect()
  // directly.
  void join(const QString& room) {
    ws.subscribe(room, [this](const Json& f) { frames.push_back(f); });
    ws.connect();
  }
  // Declared before ws on purpose: members are initialised in declaration order, and the
  // constructor builds the socket's log path from this directory.
  QTemporaryDir dir;
  services::WebSocketService ws;
  std::vector<Json> frames;
};

class ProjectChatLive : public LiveAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(logs_.isValid());
    LiveAppTest::SetUp();
    // Runs after the base SetUp, because the address needs the port of server_, and before a test
    // opens its first room, so that the socket is built with these options.
    useHub(providers_);
  }
  void TearDown() override {
    // Pending chat writes must finish before the base class tears down. EXPECT and not ASSERT, so
    // that the base TearDown still runs when the drain fails.
    EXPECT_TRUE(testing::drainChatFiles(providers_)) << "the chat files never settled";
    LiveAppTest::TearDown();
  }
  QString hubUrl() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(server_.port()); }
  void useHub(core::AppProviders& p) {
    const QString url = hubUrl();
    const QString log = logs_.filePath("chat_ws.log");
    // The lambda runs later, after this function has returned, so it holds its own copies of the
    // address and the log path.
    p.overrideWith(screens::chat::chatWebSocketOptionsProvider, [url, log](core::ProviderRef&) {
      return std::make_unique<services::WebSocketOptions>(services::WebSocketOptions{url, log, {}});
    });
  }
  // Opens the room in the given container, or in the fixture's own when p is null, and spins until
  // it is joined. A timeout only records a failure, and the reference is returned all the same,
  // because a fatal assertion cannot be used in a function that returns a value.
  ChatNotifier& room(const QString& id, core::AppProviders* p = nullptr) {
    ChatNotifier& r = (p ? *p : providers_).read(screens::chat::chatRoomsProvider).of(id);
    EXPECT_TRUE(testing::spinUntil([&] { return r.ready(); }, 20s)) << "the room " << id.toStdString() << " was never joined";
    return r;
  }
  // The pointer leads into the room's current message list and may not survive the next change of
  // state. Callers therefore test it for null or copy the message at once.
  static const ChatMessage* findMessage(const ChatNotifier& r, const std::function<bool(const ChatMessage&)>& pred) {
    for (const ChatMessage& m : r.state().messages) {
      if (pred(m)) return &m;
    }
    return nullptr;
  }
  static int countFrom(const ChatNotifier& r, const QString& sender) {
    int n = 0;
    for (const ChatMessage& m : r.state().messages) n += m.message.senderId == sender;
    return n;
  }
  // Runs a fresh query on each call and spins the event loop until it answers, so the tests can
  // poll it from inside another spinUntil. The room must already have a session id. A query that
  // ends in an error gives an empty list.
  QList<services::ChatMessage> stored(const ChatNotifier& r) {
    std::optional<QList<services::ChatMessage>> rows;
    providers_.read(providers::chatStorageProvider).getSessionMessages(*r.sessionId()).then([&](const auto& o) {
      rows = o.value_or(QList<services::ChatMessage>{});
    });
    EXPECT_TRUE(testing::spinUntil([&] { return rows.has_value(); }, 10s)) << "the chat database never answered";
    return rows.value_or(QList<services::ChatMessage>{});
  }
  // The name joins project and ISO date, as in chat_logs/p1_2025-03-07.txt. A file that does not
  // exist yet reads as empty text, so callers can poll for its lines.
  QString logText(const QString& project, const QDate& day) const {
    QFile f(QDir(data_.path()).filePath(QStringLiteral("chat_logs/%1_%2.txt").arg(project, day.toString(Qt::ISODate))));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QTemporaryDir logs_;
};

TEST_F(ProjectChatLive, FramesOfTheRoomAndTheAppsOwnAreShownStoredAndLogged) {
  ChatNotifier& r = room("p1");
  Helper helper(hubUrl());
  helper.join("p1");
  ASSERT_TRUE(testing::spinUntil([&] { return helper.ws.status() == ConnectionStatus::connected; }, 10s));

  helper.ws.send(Json{{"id", "x1"}, {"type", "chat"}, {"content", "hi"}, {"sender_id", "qa"}}, QStringLiteral("p1"));
  ASSERT_TRUE(testing::spinUntil([&] { return findMessage(r, [](auto& m) { return m.message.id == "x1"; }); }, 10s))
      << "the helper's frame never came";
  // Copied because the sends below change the message list; the copy is used again for the
  // expected log time.
  const ChatMessage x1 = *findMessage(r, [](auto& m) { return m.message.id == "x1"; });
  // The frame names no sender_type, and the room files such a message under agent.
  EXPECT_EQ(x1.senderType, screens::chat::SenderType::agent);
  EXPECT_EQ(x1.message.senderId, QString("qa"));
  // The hub answers the helper's frame too. Waiting for that answer here fixes the starting count
  // at one, so the two sends below must bring it to three.
  ASSERT_TRUE(testing::spinUntil([&] { return countFrom(r, "协调者") == 1; }, 20s)) << "the hub's answer never came";

  // The app's own frame, as the hub relays it, and two answers with ids of their own.
  std::optional<bool> sent;
  // sent stays empty while the send is pending, which keeps "not finished" apart from "finished
  // and failed".
  r.sendMessage("你好").then([&](const auto& o) { sent = *o; });
  ASSERT_TRUE(testing::spinUntil([&] { return sent.has_value(); }, 10s));
  EXPECT_TRUE(*sent);
  ASSERT_TRUE(testing::spinUntil([&] {
    for (const Json& f : helper.frames) {
      if (f.value("content", "") == "你好") return true;
    }
    return false;
  }, 10s)) << "the helper never got the app's frame";
  Json relayed;
  for (const Json& f : helper.frames) {
    if (f.value("content", "") == "你好") relayed = f;
  }
  std::vector<std::string> keys;
  for (auto it = relayed.begin(); it != relayed.end(); ++it) keys.push_back(it.key());
  // Comparing vectors checks the names and their order together: exactly these five fields, and no
  // sender_id among them.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "content", "sender_type", "room"}));
  EXPECT_TRUE(relayed["id"].get<std::string>().starts_with("local_"));
  EXPECT_EQ(relayed["sender_type"], "user");
  r.sendMessage("再来一次").then([](const auto&) {});
  ASSERT_TRUE(testing::spinUntil([&] { return countFrom(r, "协调者") == 3; }, 20s)) << "two answers never came";

  QStringList answerIds;
  for (const ChatMessage& m : r.state().messages) {
    if (m.message.senderId != "协调者") continue;
    EXPECT_EQ(m.message.content, kNoModelReply);
    EXPECT_TRUE(m.message.id.startsWith("ai-")) << m.message.id.toStdString();
    answerIds << m.message.id;
  }
  // Three ids remain only if all of them differ; one reused id would leave two.
  answerIds.removeDuplicates();
  EXPECT_EQ(answerIds.size(), 3);

  // Six rows: the helper's message, the app's two and the three answers.
  ASSERT_TRUE(testing::spinUntil([&] { return stored(r).size() == 6; }, 10s)) << "not every message was stored";
  const QList<services::ChatMessage> rows = stored(r);
  int fromMe = 0;
  for (const auto& row : rows) {
    fromMe += row.isFromMe;
    if (row.id == "x1") {
      // The frame carried only the id "qa"; the stored name is the display name that the log line
      // uses as well.
      EXPECT_EQ(row.senderName, QString("测试工程师"));
    }
  }
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.id == "x1"; }));
  EXPECT_EQ(fromMe, 2);

  // Time and day are taken from the message, not from the clock now, so the check holds even if a
  // second or midnight passes in between.
  const QString time = x1.message.createdAtLocal().toString("HH:mm:ss");
  const QDate today = x1.message.createdAtLocal().date();
  ASSERT_TRUE(testing::spinUntil([&] { return logText("p1", today).count('\n') == 6; }, 10s)) << logText("p1", today).toStdString();
  EXPECT_TRUE(logText("p1", today).contains(QStringLiteral("[%1] [测试工程师]: hi\n").arg(time)));
  EXPECT_TRUE(logText("p1", today).contains(QStringLiteral("]: 你好\n")));
  EXPECT_EQ(logText("p1", today).count(kNoModelReply), 3);
}

TEST_F(ProjectChatLive, ASendWithTheServerStoppedFailsAndChangesNothing) {
  ChatNotifier& r = room("p1");
  auto& ws = providers_.read(screens::chat::chatWebSocketProvider);
  // The connection must be up first; otherwise the wait after the stop would pass at once without
  // any loss being seen.
  ASSERT_TRUE(testing::spinUntil([&] { return ws.status() == ConnectionStatus::connected; }, 10s));
  server_.stop();
  ASSERT_TRUE(testing::spinUntil([&] { return ws.status() != ConnectionStatus::connected; }, 10s))
      << "the client never saw the server go";
  // A copy of the state, so that the comparison at the end sees a leftover message or flag from
  // the failed send.
  const screens::chat::ChatState before = r.state();
  QElapsedTimer clock;
  clock.start();
  std::optional<bool> sent;
  r.sendMessage("lost").then([&](const auto& o) { sent = *o; });
  ASSERT_TRUE(testing::spinUntil([&] { return sent.has_value(); }, 10s));
  EXPECT_FALSE(*sent);
  // It waited for the connection to settle before giving up.
  EXPECT_GE(clock.elapsed(), 450);
  testing::settle();
  EXPECT_EQ(r.state(), before);
  EXPECT_TRUE(stored(r).isEmpty());
}

TEST_F(ProjectChatLive, ASecondRunShowsTheStoredConversationOnceDespiteTheReplay) {
  {
    ChatNotifier& first = room("p1");
    first.sendMessage("第一条").then([](const auto&) {});
    ASSERT_TRUE(testing::spinUntil([&] { return countFrom(first, "协调者") == 1; }, 20s));
    // Both the message and its answer must be in the database before this run leaves, as the next
    // run is expected to load exactly these two.
    ASSERT_TRUE(testing::spinUntil([&] { return stored(first).size() == 2; }, 10s));
    // This run leaves the room; the next one is a program of its own.
    first.dispose();
  }
  // A new app run: its own container over the same database and logs.
  core::AppProviders again;
  // The same database and log directory as the fixture's container, which is what makes this a
  // second run and not a fresh start. The overrides come before the first room is opened, so that
  // the services are built from them.
  const QString db = chatDatabasePath();
  const QString logs = data_.path();
  again.overrideWith(providers::chatStorageOptionsProvider, [db](core::ProviderRef&) {
    return std::make_unique<services::ChatStorageOptions>(services::ChatStorageOptions{.databasePath = db});
  });
  again.overrideWith(providers::chatLogOptionsProvider, [logs](core::ProviderRef&) {
    return std::make_unique<services::ChatLogOptions>(services::ChatLogOptions{.directory = logs});
  });
  const QString url = QStringLiteral("http://localhost:%1").arg(server_.port());
  again.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
    return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
  });
  useHub(again);
  ChatNotifier& second = room("p1", &again);
  // These two come from the database and are there as soon as the room is ready.
  ASSERT_EQ(second.state().messages.size(), 2);
  EXPECT_EQ(countFrom(second, "user"), 1);
  EXPECT_EQ(countFrom(second, "协调者"), 1);
  // The two stored messages are the whole conversation, so no older page is left to load.
  EXPECT_FALSE(second.state().hasMore);
  // The answer to this send comes after the hub's replay of the room.
  second.sendMessage("第二条").then([](const auto&) {});
  ASSERT_TRUE(testing::spinUntil([&] { return countFrom(second, "协调者") == 2; }, 20s));
  testing::settle();
  // Two loaded, one sent and one answer make four. A replayed message that was not recognised by
  // the room would raise the count.
  EXPECT_EQ(second.state().messages.size(), 4);
}

TEST_F(ProjectChatLive, TwoRoomsMadeInOneTurnBothReceive) {
  // The rooms are taken from the family directly, because room() spins the event loop until its
  // room is joined, and the second would then be made in a later turn.
  auto& family = providers_.read(screens::chat::chatRoomsProvider);
  ChatNotifier& a = family.of("ra");
  ChatNotifier& b = family.of("rb");
  ASSERT_TRUE(testing::spinUntil([&] { return a.ready() && b.ready(); }, 20s));
  Helper helper(hubUrl());
  helper.ws.connect();
  ASSERT_TRUE(testing::spinUntil([&] { return helper.ws.status() == ConnectionStatus::connected; }, 10s));
  // The helper subscribes to neither room; the room named in the send alone decides where each
  // frame goes.
  helper.ws.send(Json{{"id", "to-a"}, {"type", "chat"}, {"content", "a"}}, QStringLiteral("ra"));
  helper.ws.send(Json{{"id", "to-b"}, {"type", "chat"}, {"content", "b"}}, QStringLiteral("rb"));
  EXPECT_TRUE(testing::spinUntil([&] { return findMessage(a, [](auto& m) { return m.message.id == "to-a"; }); }, 10s));
  EXPECT_TRUE(testing::spinUntil([&] { return findMessage(b, [](auto& m) { return m.message.id == "to-b"; }); }, 10s));
}

class ProjectChatLiveInShanghai : public ProjectChatLive {
 protected:
  // Set in the constructor because gtest builds the fixture before calling SetUp, so the zone is
  // known by the time the base class starts.
  ProjectChatLiveInShanghai() { timeZone_ = "Asia/Shanghai"; }
};

TEST_F(ProjectChatLiveInShanghai, AZonedTimeShowsAndLogsAsLocalTime) {
  ChatNotifier& r = room("p1");
  Helper helper(hubUrl());
  helper.ws.connect();
  ASSERT_TRUE(testing::spinUntil([&] { return helper.ws.status() == ConnectionStatus::connected; }, 10s));
  // 17:30 UTC is 01:30 of the next day in Shanghai: the log day is local too.
  helper.ws.send(Json{{"id", "t1"}, {"type", "chat"}, {"content", "zoned"}, {"time", "2025-03-06T17:30:00Z"}},
                 QStringLiteral("p1"));
  // The offset equals Shanghai's own, so 10:00 must stay 10:00; adding eight hours again would
  // show 18:00.
  helper.ws.send(Json{{"id", "t2"}, {"type", "chat"}, {"content", "east"}, {"time", "2025-03-07T10:00:00+08:00"}},
                 QStringLiteral("p1"));
  // t2 was sent last over the same connection, so its arrival also stands for t1, which is looked
  // up below.
  ASSERT_TRUE(testing::spinUntil([&] { return findMessage(r, [](auto& m) { return m.message.id == "t2"; }); }, 10s));
  const ChatMessage t2 = *findMessage(r, [](auto& m) { return m.message.id == "t2"; });
  EXPECT_EQ(t2.message.createdAtLocal().toString("HH:mm"), QString("10:00"));
  const ChatMessage t1 = *findMessage(r, [](auto& m) { return m.message.id == "t1"; });
  EXPECT_EQ(t1.message.createdAtLocal().toString("HH:mm"), QString("01:30"));
  ASSERT_TRUE(testing::spinUntil([&] { return logText("p1", QDate(2025, 3, 7)).count('\n') == 2; }, 10s))
      << logText("p1", QDate(2025, 3, 7)).toStdString();
  // Comparing the whole file also fixes the order and shows that nothing else was logged under
  // that day. Neither frame names a sender, so both lines carry the name Agent.
  EXPECT_EQ(logText("p1", QDate(2025, 3, 7)), QString("[01:30:00] [Agent]: zoned\n[10:00:00] [Agent]: east\n"));
}

}  // namespace
}  // namespace orbilune::app
