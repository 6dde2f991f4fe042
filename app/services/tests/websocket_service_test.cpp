// WebSocketService against hub stand-ins on loopback ports, with its
// timers shortened so back-off schedules show in the log without waiting.
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <sys/stat.h>

#include <chrono>
#include <stdexcept>

#include "app/core/app_config.h"
#include "app/services/websocket_service.h"
#include "app/testing/wait.h"

using namespace orbilune::app;
using namespace std::chrono_literals;
using core::Json;
using services::ConnectionStatus;
using services::WebSocketService;

namespace {

// A hub that keeps every text it gets and answers pings when told to.
class StandInHub : public QObject {
 public:
  // The system picks the port, so no fixed one has to be free, and url() means something once this
  // has run. QVERIFY leaves the constructor on failure, and no connection would then be taken.
  StandInHub() : server_("stand-in", QWebSocketServer::NonSecureMode) {
    QVERIFY(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QWebSocketServer::newConnection, this, [this] {
      while (QWebSocket* peer = server_.nextPendingConnection()) {
        peers.push_back(peer);
        ++connections;
        QObject::connect(peer, &QWebSocket::textMessageReceived, this, [this, peer](const QString& text) {
          received.push_back(text);
          const Json frame = Json::parse(text.toStdString(), nullptr, false);
          if (answerPings && frame.is_object() && frame.value("type", "") == "ping") {
            peer->sendTextMessage(R"({"type":"pong","seq":0})");
          }
        });
      }
    });
  }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(server_.serverPort()); }
  void broadcast(const QString& text) {
    for (QWebSocket* p : peers) p->sendTextMessage(text);
  }
  // Counts the texts that contain the needle, not how often it occurs in them. The needle has to
  // match the dumped JSON exactly, with its member order and without spaces.
  int count(const QString& needle) const {
    int n = 0;
    for (const QString& r : received) n += r.contains(needle) ? 1 : 0;
    return n;
  }

  QWebSocketServer server_;
  QList<QWebSocket*> peers;
  QStringList received;
  // Goes up with an accepted connection and never down, unlike peers, from which a test may take
  // an entry. A value of 2 therefore means one reconnect.
  int connections = 0;
  bool answerPings = true;
};

// The log names the back-off in seconds while the wait is scaled by reconnectUnit: a logged 2 s
// takes 20 ms and the 60 s cap takes 600 ms. With a heartbeat of 100 ms against a pong deadline of
// 1000 ms, a missing pong is found by the next tick and not by the deadline.
services::WebSocketTiming fast() {
  services::WebSocketTiming t;
  t.heartbeat = 100ms;
  t.pongDeadline = 1000ms;
  t.settle = 200ms;
  t.openDeadline = 500ms;
  t.reconnectUnit = 10ms;
  return t;
}

// A service with a log file of its own in a temporary directory. The tests read that log back
// because it records the order of events, which the status alone would hide.
struct Client {
  Client(const QString& url, services::WebSocketTiming timing = fast())
      : ws(services::WebSocketOptions{url, dir.filePath("ws_debug.log"), timing}) {}
  // Reads the file anew on a call. Before the first log line there is no file, which gives an
  // empty list; the empty piece after the last newline is dropped.
  QStringList lines() const {
    QFile f(ws.logPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  // The messages of the log, without the time stamps.
  QStringList messages() const {
    QStringList out;
    // The service writes hours, minutes and seconds without leading zeros, so one digit has to
    // match as well as two: [9:5:3] goes the same way as [12:30:45].
    static const QRegularExpression stamp(R"(^\[\d{1,2}:\d{1,2}:\d{1,2}\] )");
    for (const QString& l : lines()) out.push_back(QString(l).remove(stamp));
    return out;
  }
  QStringList reconnects() const { return messages().filter("_scheduleReconnect"); }
  bool connectAndWait() {
    ws.connect();
    return testing::spinUntil([&] { return ws.status() == ConnectionStatus::connected; }, 5s);
  }

  // Must stay declared before ws: the constructor takes the log path from it, and it is destroyed
  // after ws, so the directory outlives the service.
  QTemporaryDir dir;
  WebSocketService ws;
};

}  // namespace

// QTest runs the private slots one after the other as tests. Those that need a hub or a client
// build their own, with the hub declared first so that the client goes away before it.
class WebSocketServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void backOffDelays() {
    services::ReconnectStrategy s;
    const QList<int> want{2, 4, 8, 16, 32, 60, 60};
    for (int expected : want) QCOMPARE(int(s.nextDelay().count()), expected);
    while (s.attempt() < 70) s.nextDelay();
    // This is call 71. Shifting a 64-bit 1 by 71 would be undefined, so the cap has to be decided
    // before the shift.
    QCOMPARE(int(s.nextDelay().count()), 60);
    s.reset();
    QCOMPARE(int(s.nextDelay().count()), 2);
    QCOMPARE(services::delayText(4s), QString("0:00:04.000000"));
    QCOMPARE(services::delayText(60s), QString("0:01:00.000000"));
    QCOMPARE(services::delayText(3723s + 5us), QString("1:02:03.000005"));
    QCOMPARE(services::statusText(ConnectionStatus::connected), QString("ConnectionStatus.connected"));
  }

  void wsUrlFollowsTheApiBase() {
    QCOMPARE(core::AppConfig::wsUrl(), QString("ws://localhost:8080/ws"));
    QCOMPARE(core::AppConfig::wsUrl("https://example.org:9443/base"), QString("wss://example.org:9443/base/ws"));
    QCOMPARE(core::AppConfig::wsUrl("http://127.0.0.1:5123"), QString("ws://127.0.0.1:5123/ws"));
  }

  void connectReportsConnectedAfterTheSettleTimeAndCarriesNoOrigin() {
    // A raw listener first: the handshake's own bytes.
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost));
    QByteArray handshake;
    QObject::connect(&raw, &QTcpServer::newConnection, [&] {
      QTcpSocket* s = raw.nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, [&, s] { handshake += s->readAll(); });
    });
    {
      Client c(QStringLiteral("ws://127.0.0.1:%1/ws").arg(raw.serverPort()));
      c.ws.connect();
      // The blank line ends the request headers. Waiting for it makes the check for a missing
      // Origin cover the full set of headers, not just the part that came first.
      QVERIFY(testing::spinUntil([&] { return handshake.contains("\r\n\r\n"); }));
      QVERIFY2(handshake.contains("Upgrade: websocket"), handshake);
      QVERIFY2(!handshake.toLower().contains("\r\norigin:"), handshake);
    }

    StandInHub hub;
    Client c(hub.url());
    QElapsedTimer clock;
    clock.start();
    std::optional<ConnectionStatus> done;
    c.ws.connect().then([&](const auto& r) { done = *r; });
    QCOMPARE(c.ws.status(), ConnectionStatus::connecting);
    QVERIFY(testing::spinUntil([&] { return done.has_value(); }, 5s));
    QCOMPARE(*done, ConnectionStatus::connected);
    QCOMPARE(c.ws.status(), ConnectionStatus::connected);
    // On loopback the handshake is normally done long before the 200 ms settle time, so the time
    // measured here shows that connected waits for the later of the two.
    QVERIFY2(clock.elapsed() >= 200, qPrintable(QString::number(clock.elapsed())));
    const QStringList m = c.messages();
    QCOMPARE(m.value(0), QString("CONNECT called, state=ConnectionStatus.disconnected"));
    QCOMPARE(m.value(1), QString("CONNECTING to ") + hub.url());
    QVERIFY(m.contains("CONNECTED state set"));
  }

  // Both calls wait on one attempt: two results, one connection at the hub and one CONNECT line,
  // because the shared path returns before it logs.
  void aSecondConnectJoinsTheAttemptInFlight() {
    StandInHub hub;
    Client c(hub.url());
    int completed = 0;
    c.ws.connect().then([&](const auto&) { ++completed; });
    c.ws.connect().then([&](const auto&) { ++completed; });
    QVERIFY(testing::spinUntil([&] { return completed == 2; }));
    QCOMPARE(hub.connections, 1);
    QCOMPARE(c.messages().filter("CONNECT called").size(), 1);
    // Over a healthy channel a further call keeps it.
    std::optional<ConnectionStatus> again;
    c.ws.connect().then([&](const auto& r) { again = *r; });
    QVERIFY(testing::spinUntil([&] { return again.has_value(); }));
    QCOMPARE(*again, ConnectionStatus::connected);
    testing::settle();
    QCOMPARE(hub.connections, 1);
  }

  void textSentDuringTheHandshakeIsDeliveredOnOpen() {
    StandInHub hub;
    Client c(hub.url());
    // Before connect() there is no channel, so this frame is dropped and not queued; the first
    // text the hub sees must be m1.
    c.ws.send(Json{{"type", "chat"}}, QString("lost"));
    QCOMPARE(c.messages().value(0), QString("SEND FAILED: channel is null"));
    c.ws.connect();
    // Sent while the handshake is under way, so it waits in the queue until onOpened(). The room
    // argument p1 replaces the frame's own room in place, and the text keeps the members in the
    // order they were given.
    c.ws.send(Json{{"id", "m1"}, {"type", "chat"}, {"content", "hi"}, {"room", "old"}}, QString("p1"));
    QVERIFY(testing::spinUntil([&] { return hub.received.size() == 1; }));
    QCOMPARE(hub.received.at(0), QString(R"({"id":"m1","type":"chat","content":"hi","room":"p1"})"));
    QVERIFY(c.messages().contains("SEND OK"));
  }

  void joinsGoOutOnConnectAndAgainAfterAReconnect() {
    StandInHub hub;
    Client c(hub.url());
    // Not connected yet, so nothing is sent now; the join goes out from markConnected(). The
    // subscription to p2 below is made while connected and sends its join at once.
    c.ws.subscribe("p1", [](const Json&) {});
    QVERIFY(c.connectAndWait());
    QVERIFY(testing::spinUntil([&] { return hub.count(R"({"type":"join","room":"p1"})") == 1; }));
    c.ws.subscribe("p2", [](const Json&) {});
    QVERIFY(testing::spinUntil([&] { return hub.count(R"({"type":"join","room":"p2"})") == 1; }));

    hub.peers.takeFirst()->close();  // the hub ends the channel
    // Both conditions are needed: the status still reads connected just after the close, and the
    // hub counts the new connection before the client's settle time is over.
    QVERIFY(testing::spinUntil([&] { return hub.connections == 2 && c.ws.status() == ConnectionStatus::connected; }));
    QVERIFY(testing::spinUntil([&] { return hub.count(R"({"type":"join","room":"p1"})") == 2; }));
    QVERIFY(testing::spinUntil([&] { return hub.count(R"({"type":"join","room":"p2"})") == 2; }));
    // A closed open channel is an end of stream only: one step of back-off.
    const QStringList m = c.messages();
    QVERIFY2(!m.filter("STREAM ERROR").size(), qPrintable(m.join('\n')));
    QVERIFY(m.contains("STREAM DONE"));
    QCOMPARE(c.reconnects(), QStringList{"_scheduleReconnect in 0:00:02.000000, attempt=1"});
    QCOMPARE(c.ws.reconnectAttempt(), 0);
  }

  void framesReachTheRoomsCallbacksInOrder() {
    StandInHub hub;
    Client c(hub.url());
    QStringList seen;
    // This callback is subscribed twice, around the one that throws. Its second run shows whether
    // a frame got past that one.
    auto first = [&](const Json& f) { seen << "first:" + QString::fromStdString(f.value("content", "")); };
    c.ws.subscribe("p1", first);
    c.ws.subscribe("p1", [&](const Json& f) {
      seen << "second:" + QString::fromStdString(f.value("content", ""));
      if (f.value("content", "") == "boom") throw std::runtime_error("callback failed");
    });
    c.ws.subscribe("p1", first);
    c.ws.subscribe("p9", [&](const Json&) { seen << "p9"; });
    QVERIFY(c.connectAndWait());
    hub.broadcast(R"({"type":"pong","room":"p1","content":"pong"})");
    // An id that is not text drops the frame after its RECV line; the content of 5 in the next
    // frame drops that one before the line.
    hub.broadcast(R"({"type":"chat","room":"p1","content":"n","id":7})");
    hub.broadcast(R"({"type":"chat","room":"p1","content":5})");
    hub.broadcast(R"([1,2])");
    hub.broadcast(R"(not json)");
    hub.broadcast(R"({"type":"chat","content":"no room"})");
    // A null id counts as absent, so this one is delivered. The second callback throws and the
    // third is skipped, which leaves two entries for boom against three for the next frame.
    hub.broadcast(R"({"type":"chat","room":"p1","content":"boom","id":null})");
    hub.broadcast(R"({"type":"ai_reply","room":"p1","content":"a","id":"ai-1"})");
    QVERIFY(testing::spinUntil([&] { return seen.size() >= 5; }));
    testing::settle();
    QCOMPARE(seen, (QStringList{"first:boom", "second:boom", "first:a", "second:a", "first:a"}));
    const QStringList m = c.messages();
    QVERIFY(m.contains("RECV type=pong room=p1 contentLen=4"));
    QVERIFY(m.contains("PONG received"));
    QVERIFY(m.contains("RECV type=chat room=null contentLen=7"));
    QVERIFY(m.contains("NOTIFY room=p1 type=ai_reply"));

    // The room's callbacks go at once, both uses of first included. The frame that follows is
    // still logged but reaches nobody, so seen stays at five.
    c.ws.unsubscribe("p1");
    hub.broadcast(R"({"type":"chat","room":"p1","content":"late"})");
    QVERIFY(testing::spinUntil([&] { return c.messages().contains("NOTIFY room=p1 type=chat") &&
                                            c.messages().filter("contentLen=4").size() == 2; }));
    testing::settle();
    QCOMPARE(seen.size(), 5);
  }

  void sendLogsAtMostAHundredCharacters() {
    StandInHub hub;
    Client c(hub.url());
    QVERIFY(c.connectAndWait());
    // {"type":"x","pad":"…"} is 21 characters around the padding.
    c.ws.send(Json{{"type", "x"}, {"pad", std::string(79, 'a')}});
    // 79 letters make 100 characters, which are logged whole; 80 make 101, which are cut to 100
    // with dots after them.
    c.ws.send(Json{{"type", "x"}, {"pad", std::string(80, 'a')}});
    const QString hundred = QString(R"({"type":"x","pad":")") + QString(79, 'a') + "\"}";
    QCOMPARE(hundred.size(), 100);
    const QString hundredOne = QString(R"({"type":"x","pad":")") + QString(80, 'a') + "\"}";
    const QStringList sends = c.messages().filter("SEND to room=null: {\"type\":\"x\"");
    QCOMPARE(sends, (QStringList{"SEND to room=null: " + hundred, "SEND to room=null: " + hundredOne.left(100) + "..."}));
  }

  // The ping goes out 100 ms after connected. At 200 ms the flag is still down, so that tick
  // schedules the reconnect, and the deadline of 1000 ms plays no part.
  void aHubThatIgnoresPingsIsLeftAtTheNextTick() {
    StandInHub hub;
    hub.answerPings = false;
    Client c(hub.url());
    QVERIFY(c.connectAndWait());
    QVERIFY(testing::spinUntil([&] { return !c.reconnects().isEmpty(); }, 3s));
    // One ping went out at the first tick; the second tick found no pong.
    QCOMPARE(hub.count(R"("type":"ping")"), 1);
    QCOMPARE(c.reconnects().value(0), QString("_scheduleReconnect in 0:00:02.000000, attempt=1"));
    // The silent channel stays open until the reconnect timer fires 20 ms later; connect() then
    // cuts it off before it opens the next.
    QVERIFY(testing::spinUntil([&] { return hub.connections == 2; }));
    // The stale channel was cut off, not left delivering.
    QVERIFY(testing::spinUntil([&] { return hub.peers.first()->state() == QAbstractSocket::UnconnectedState; }));

    // The new channel sends its first ping after the settle time and one heartbeat, 300 ms in all,
    // which leaves time to switch the answers on first.
    hub.answerPings = true;
    QVERIFY(testing::spinUntil([&] { return c.ws.status() == ConnectionStatus::connected; }));
    QVERIFY(testing::spinUntil([&] { return c.messages().contains("PONG received"); }));
  }

  void aPongDeadlinePassingReconnects() {
    StandInHub hub;
    hub.answerPings = false;
    services::WebSocketTiming t = fast();
    t.heartbeat = 1000ms;
    t.pongDeadline = 100ms;
    Client c(hub.url(), t);
    QVERIFY(c.connectAndWait());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(testing::spinUntil([&] { return !c.reconnects().isEmpty(); }, 3s));
    // The deadline (at 1.1 s), not the second tick (at 2 s), left the channel.
    QVERIFY2(clock.elapsed() < 1800, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(hub.count(R"("type":"ping")"), 1);
  }

  void anUnreachableServerBacksOffFourSixteenSixty() {
    quint16 port = 0;
    {
      QTcpServer probe;  // a port that was free a moment ago: refused now
      QVERIFY(probe.listen(QHostAddress::LocalHost));
      port = probe.serverPort();
    }
    Client c(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port));
    c.ws.connect();
    // Eight entries are four failed opens at two steps each. The real waits between them are 40,
    // 160 and 600 ms.
    QVERIFY(testing::spinUntil([&] { return c.reconnects().size() >= 8; }, 10s));
    // Each failed open runs the error and the disconnect path: the second
    // delay replaces the first, so the waits are 4 s, 16 s, then 60 s.
    const QStringList want{
        "_scheduleReconnect in 0:00:02.000000, attempt=1", "_scheduleReconnect in 0:00:04.000000, attempt=2",
        "_scheduleReconnect in 0:00:08.000000, attempt=3", "_scheduleReconnect in 0:00:16.000000, attempt=4",
        "_scheduleReconnect in 0:00:32.000000, attempt=5", "_scheduleReconnect in 0:01:00.000000, attempt=6",
        "_scheduleReconnect in 0:01:00.000000, attempt=7", "_scheduleReconnect in 0:01:00.000000, attempt=8"};
    QCOMPARE(c.reconnects().mid(0, 8), want);
    const QStringList m = c.messages();
    // Per attempt: error, its reconnect, end of stream, its reconnect.
    const int first = int(m.indexOf("CONNECTING to " + c.ws.url()));
    QVERIFY2(m.value(first + 1).startsWith("STREAM ERROR: "), qPrintable(m.join(QLatin1Char(0x0a))));
    QCOMPARE(m.value(first + 2), want[0]);
    QCOMPARE(m.value(first + 3), QString("STREAM DONE"));
    QCOMPARE(m.value(first + 4), want[1]);
    QCOMPARE(c.ws.status(), ConnectionStatus::reconnecting);
  }

  void aServerThatDiesUnderAnOpenChannelBacksOffTwoEightThirtyTwo() {
    StandInHub hub;
    Client c(hub.url());
    QVERIFY(c.connectAndWait());
    const quint16 port = hub.server_.serverPort();
    hub.server_.close();
    for (QWebSocket* p : hub.peers) p->abort();
    // One step for the lost channel, then two for each of three refused opens. Since the second
    // step of a pair replaces the first, the waits are 2, 8, 32 and then 60 s.
    QVERIFY(testing::spinUntil([&] { return c.reconnects().size() >= 7; }, 10s));
    const QStringList want{
        "_scheduleReconnect in 0:00:02.000000, attempt=1", "_scheduleReconnect in 0:00:04.000000, attempt=2",
        "_scheduleReconnect in 0:00:08.000000, attempt=3", "_scheduleReconnect in 0:00:16.000000, attempt=4",
        "_scheduleReconnect in 0:00:32.000000, attempt=5", "_scheduleReconnect in 0:01:00.000000, attempt=6",
        "_scheduleReconnect in 0:01:00.000000, attempt=7"};
    QCOMPARE(c.reconnects().mid(0, 7), want);
    const QStringList m = c.messages();
    const int done = int(m.indexOf("STREAM DONE"));
    QVERIFY(done > 0);
    QVERIFY2(!m.mid(0, done).join(' ').contains("STREAM ERROR"), qPrintable(m.join(QLatin1Char(0x0a))));
    QCOMPARE(m.value(done + 1), want[0]);

    // Back: the next attempt connects and the count starts again.
    QVERIFY(hub.server_.listen(QHostAddress::LocalHost, port));
    QVERIFY(testing::spinUntil([&] { return c.ws.status() == ConnectionStatus::connected; }, 5s));
    QCOMPARE(c.ws.reconnectAttempt(), 0);
  }

  void aHandshakeThatNeverFinishesFailsTheAttempt() {
    QTcpServer mute;  // accepts and says nothing
    QVERIFY(mute.listen(QHostAddress::LocalHost));
    Client c(QStringLiteral("ws://127.0.0.1:%1/ws").arg(mute.serverPort()));
    std::optional<ConnectionStatus> done;
    c.ws.connect().then([&](const auto& r) { done = *r; });
    // TCP connects but no handshake answer comes, so the open deadline of 500 ms ends the attempt.
    // The result reads reconnecting because the retry is scheduled before the attempt is finished.
    QVERIFY(testing::spinUntil([&] { return done.has_value(); }, 3s));
    QCOMPARE(*done, ConnectionStatus::reconnecting);
    QVERIFY(c.messages().contains("CONNECT ERROR: the handshake did not finish in time"));
    QVERIFY(!c.reconnects().isEmpty());
  }

  void disposeStopsEverything() {
    StandInHub hub;
    Client c(hub.url());
    c.ws.subscribe("p1", [](const Json&) {});
    QVERIFY(c.connectAndWait());
    c.ws.dispose();
    QVERIFY(testing::spinUntil([&] { return hub.peers.first()->state() == QAbstractSocket::UnconnectedState; }));
    const auto before = c.lines().size();
    // After dispose() a connect() returns before it logs. The 300 ms that follow would hold three
    // heartbeats, and a ping from a timer left running would add lines.
    c.ws.connect();
    QTest::qWait(300);
    QCOMPARE(c.lines().size(), before);
    QCOMPARE(hub.connections, 1);
    QCOMPARE(c.ws.status(), ConnectionStatus::connected);  // dispose leaves it as it was
  }

  void theDebugLogIsPrivateFollowsNoLinkAndStaysSmall() {
    QTemporaryDir dir;
    const QString path = dir.filePath("ws_debug.log");
    {
      WebSocketService ws(services::WebSocketOptions{"ws://127.0.0.1:1/ws", path, fast()});
      ws.log("one");
      ws.log("two");
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
      QCOMPARE(lines.size(), 3);
      QVERIFY(QRegularExpression(R"(^\[([1-9]?\d):([1-5]?\d):([1-5]?\d)\] one$)").match(lines[0]).hasMatch());
      struct stat st {};
      QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
      QCOMPARE(int(st.st_mode & 0777), 0600);

      // Deleted: starts afresh. Past 5 MB: starts afresh.
      QVERIFY(QFile::remove(path));
      // log() opens the file by its path on a call, so a file deleted in between is made again,
      // with this one line.
      ws.log("three");
      QFile fresh(path);
      QVERIFY(fresh.open(QIODevice::ReadOnly));
      QCOMPARE(fresh.readAll().count('\n'), 1);
      QFile big(path);
      QVERIFY(big.open(QIODevice::Append));
      // This is one byte over the limit without counting the line already there. The next log()
      // empties the file before it writes, which leaves a single line and a size under 100.
      big.write(QByteArray(5 * 1024 * 1024 + 1, 'x'));
      big.close();
      ws.log("after");
      QVERIFY(QFile(path).size() < 100);
    }
    {
      // A planted link is not followed.
      const QString target = dir.filePath("target");
      QFile t(target);
      QVERIFY(t.open(QIODevice::WriteOnly));
      t.close();
      const QString link = dir.filePath("linked.log");
      QVERIFY(QFile::link(target, link));
      WebSocketService ws(services::WebSocketOptions{"ws://127.0.0.1:1/ws", link, fast()});
      ws.log("secret");
      QCOMPARE(QFile(target).size(), 0);
    }
  }
};

QTEST_MAIN(WebSocketServiceTest)
#include "websocket_service_test.moc"
