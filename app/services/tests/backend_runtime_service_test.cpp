// The local server's start: adoption, the program's search, stand-in
// programs that never listen or exit at once, retries and the stop.
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#include "app/services/backend_runtime_service.h"

using namespace std::chrono_literals;
using orbilune::app::services::BackendRuntimeOptions;
using orbilune::app::services::BackendRuntimeService;
using orbilune::app::services::BackendRuntimeState;
using orbilune::app::services::BackendStart;

namespace {

// A free loopback port, so that parallel tests never meet on 8080.
quint16 freePort() {
  // Port 0 lets the system choose. The listener closes when s goes out of scope, which frees the
  // port for the caller.
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// Answers every connection with the server's /health reply (or silence).
class FakeListener : public QTcpServer {
 public:
  explicit FakeListener(bool ours) : ours_(ours) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One signal can stand for several waiting connections, so the queue is drained.
      while (QTcpSocket* c = nextPendingConnection()) {
        connect(c, &QTcpSocket::readyRead, c, [this, c] {
          // A stranger accepts the connection and then says nothing, so the other side has to give
          // up by itself.
          if (!ours_) return;
          // Content-Length is the exact size of {"status":"ok"}, 15 bytes, and has to follow any
          // change to that body.
          c->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Orbilune-Version: 1.0.1\r\n"
                   "Content-Length: 15\r\nConnection: close\r\n\r\n{\"status\":\"ok\"}");
          // Closes only after the pending bytes are written, so the reply is not cut off.
          c->disconnectFromHost();
        });
      }
    });
  }

 private:
  bool ours_;
};

// Signal 0 only tests for existence, and a child that ended without being waited for still passes.
// A false result therefore means that the child is gone and collected.
bool alive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

void writeProgram(const QString& path, const QByteArray& body) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\n" + body + "\n");
  // Closing flushes the script before anything can start it; the execute permission is what lets
  // it run.
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Keeps running without listening; exec so that SIGTERM reaches it.
const QByteArray kSleeper = "exec sleep 60";
// Ends at once with success and never listens.
const QByteArray kQuitter = "exit 0";

// Returns whether the start finished in time; the result itself goes out through ready, which
// stays untouched on a timeout. Tests preset ready to the opposite of what they expect, so the
// value has to come from the outcome.
bool await(const BackendStart& start, bool& ready, std::chrono::milliseconds limit = 10s) {
  if (!QTest::qWaitFor([&] { return start.isDone(); }, static_cast<int>(limit.count()))) return false;
  // One more turn of the loop, so work queued at completion is done before the checks.
  QTest::qWait(0);
  ready = start.outcome()->value();
  return true;
}

}  // namespace

class BackendRuntimeServiceTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  // A folder below root_, so that a test can also place programs in its parent.
  QString appDir_;

  // Short limits keep a failing start well inside the 10 s of await(): four times 500 ms and 50 ms
  // comes to 2.2 s.
  BackendRuntimeOptions options(quint16 port) {
    BackendRuntimeOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = port;
    o.appDir = appDir_;
    o.probeTimeout = 500ms;
    o.pause = 50ms;
    o.attempts = 4;
    o.stopWait = 2000ms;
    return o;
  }

 private slots:
  // Qt Test calls this before each test and each data row. root_ lives as long as the test object,
  // so its tree is removed here to drop programs left by the test before, and mkpath() then
  // creates root and bin again.
  void init() {
    QVERIFY(root_.isValid());
    appDir_ = root_.path() + QStringLiteral("/bin");
    QDir(root_.path()).removeRecursively();
    QVERIFY(QDir().mkpath(appDir_));
  }

  void cleanupTestCase() { QDir(root_.path()).removeRecursively(); }

  void adoptsOurServerAndLeavesItRunning() {
    FakeListener server(true);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // A program that could be started is in place, so the childPid() of 0 below shows that the
    // running server was preferred.
    writeProgram(appDir_ + "/orbilune-server", kSleeper);
    auto service = std::make_unique<BackendRuntimeService>(options(server.serverPort()));
    QSignalSpy changes(service.get(), &BackendRuntimeService::changed);
    BackendStart start = service->ensureStarted();
    QVERIFY(service->state().isStarting);  // at once, so the first screen shows it
    QCOMPARE(changes.count(), 1);
    bool ready = false;
    QVERIFY(await(start, ready));
    QVERIFY(ready);
    QCOMPARE(service->state(), (BackendRuntimeState{.isReady = true, .hasAttempted = true}));
    QCOMPARE(service->childPid(), 0);
    service.reset();
    QVERIFY(server.isListening());
    // A new connection shows that the port still takes clients after the service is gone.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(probe.waitForConnected(1000));
  }

  void aStrangerOnThePortIsNotAdopted() {
    FakeListener stranger(false);
    QVERIFY(stranger.listen(QHostAddress::LocalHost, 0));
    BackendRuntimeService service(options(stranger.serverPort()));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    QVERIFY(!ready);
    QVERIFY(service.state().hasError());
    // The app folder is empty, yet the message is about the port and not about a missing program,
    // so the taken port is noticed before the search matters.
    QCOMPARE(service.state().message,
             QStringLiteral("本地服务启动失败：%1 端口已被其他程序占用，它不是 Orbilune 本地服务").arg(stranger.serverPort()));
    QCOMPARE(service.state().binaryPath, QString());
    QCOMPARE(service.childPid(), 0);
  }

  void noProgramNamesThePathBesideTheApp() {
    BackendRuntimeService service(options(freePort()));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    QVERIFY(!ready);
    const BackendRuntimeState& s = service.state();
    QVERIFY(s.hasError());
    QCOMPARE(s.message, QStringLiteral("未找到本地服务程序，请确认安装包内包含 orbilune-server.exe 或 orbilune-backend.exe。"));
    // Even with nothing found, the state names the first place that was looked at.
    QCOMPARE(s.binaryPath, appDir_ + "/orbilune-server");
    QCOMPARE(service.childPid(), 0);
  }

  // Paths are relative to root_, and one that ends in a slash is created as a directory. In the
  // second row the second name beside the app wins over the first name in the parent, so the
  // folder counts before the name.
  void programSearchOrder_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    QTest::newRow("beside, first name") << QStringList{"bin/orbilune-server", "bin/orbilune-backend"}
                                        << "bin/orbilune-server";
    QTest::newRow("beside, second name") << QStringList{"bin/orbilune-backend", "orbilune-server"}
                                         << "bin/orbilune-backend";
    // The ".." stays in the result, so the comparison is on the text of the path.
    QTest::newRow("parent only, not shortened") << QStringList{"orbilune-server"} << "bin/../orbilune-server";
    QTest::newRow("a directory is no program") << QStringList{"bin/orbilune-server/"} << "bin/orbilune-server";
  }
  void programSearchOrder() {
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    for (const QString& f : files) {
      if (f.endsWith('/')) QVERIFY(QDir().mkpath(root_.path() + '/' + f));
      else writeProgram(root_.path() + '/' + f, kSleeper);
    }
    BackendRuntimeService service(options(freePort()));
    const auto path = service.resolveBackendBinary();
    // A path comes back even in the row where only a directory has that name, so a value here is
    // no proof that a program exists.
    QVERIFY(path.has_value());
    QCOMPARE(*path, root_.path() + '/' + expected);
  }

  void programInTheParentIsStartedThere() {
    writeProgram(root_.path() + "/orbilune-server", kSleeper);
    BackendRuntimeService service(options(freePort()));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    QCOMPARE(service.state().binaryPath, appDir_ + "/../orbilune-server");
    // The child never listens, so the start does not become ready, but the child is left running
    // and held.
    QVERIFY(alive(service.childPid()));
  }

  void aProgramThatExitsLeavesThePortText() {
    writeProgram(appDir_ + "/orbilune-server", kQuitter);
    const quint16 port = freePort();
    BackendRuntimeService service(options(port));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    QVERIFY(!ready);
    QVERIFY(service.state().hasError());
    // An early exit gives the same text as a port that stays silent, with the number filled in.
    QCOMPARE(service.state().message, QStringLiteral("本地服务已尝试启动，但 %1 端口暂时不可用，请重试。").arg(port));
    QCOMPARE(service.state().binaryPath, appDir_ + "/orbilune-server");
  }

  void theShippedPortTextNames8080() {
    // Called directly, because the services in these tests run on free ports and so cannot show
    // the shipped number.
    QCOMPARE(orbilune::app::services::backendPortSilentText(8080),
             QStringLiteral("本地服务已尝试启动，但 8080 端口暂时不可用，请重试。"));
  }

  void aRetryStopsTheEarlierChildAndKeepsTheNewest() {
    writeProgram(appDir_ + "/orbilune-server", kSleeper);
    BackendRuntimeService service(options(freePort()));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    const qint64 first = service.childPid();
    // The failed start keeps its child, and that is what the retry has to deal with.
    QVERIFY(alive(first));
    BackendStart retry = service.initialize();
    QVERIFY(service.state().isStarting);
    QVERIFY(await(retry, ready));
    const qint64 second = service.childPid();
    QVERIFY(second != first);
    QVERIFY(alive(second));
    // The earlier child has to be gone by the time the retry completes, not merely asked to stop.
    QVERIFY(!alive(first));
    QVERIFY(service.state().hasError());
  }

  void aRetryNeverHoldsTheEventLoopWhileAStubbornChildStops() {
    // Ignored signals stay ignored across exec.
    writeProgram(appDir_ + "/orbilune-server", "trap '' TERM\nexec sleep 60");
    BackendRuntimeService service(options(freePort()));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    const qint64 first = service.childPid();
    QVERIFY(alive(first));
    // A turn of the loop that sees the earlier child no longer held but not
    // yet gone can only come while its stop is under way.
    bool turnDuringStop = false;
    QTimer ticks;
    // An interval of 0 fires whenever the loop has handled its pending events, so a loop that is
    // held up shows as missing ticks.
    ticks.setInterval(0);
    connect(&ticks, &QTimer::timeout, &ticks, [&] {
      if (service.childPid() == 0 && alive(first)) turnDuringStop = true;
    });
    ticks.start();
    BackendStart retry = service.initialize();
    QVERIFY(await(retry, ready));
    ticks.stop();
    QVERIFY(turnDuringStop);
    // This child ignores TERM, so ending it takes something stronger, such as SIGKILL. The
    // stopWait of 2 s still fits inside await()'s 10 s.
    QVERIFY(!alive(first));
    QVERIFY(alive(service.childPid()));
  }

  void aRetryAdoptsAServerThatCameUpLate() {
    writeProgram(appDir_ + "/orbilune-server", kSleeper);
    const quint16 port = freePort();
    BackendRuntimeService service(options(port));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    const qint64 child = service.childPid();
    FakeListener late(true);
    // Takes the port the service was given, which is free because the sleeper holds no socket.
    QVERIFY(late.listen(QHostAddress::LocalHost, port));
    // A second ensureStarted() after a failure looks at the port again and does not repeat the
    // earlier result.
    QVERIFY(await(service.ensureStarted(), ready));
    QVERIFY(ready);
    // Adopted, and the child that was not stopped is still the one held.
    QCOMPARE(service.state(), (BackendRuntimeState{.isReady = true, .hasAttempted = true}));
    QCOMPARE(service.childPid(), child);
  }

  void aProgramThatCannotStartIsAStartFailure() {
    QFile f(appDir_ + "/orbilune-server");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();
    // Without the execute permission the system refuses to run the file, so the failure comes from
    // the start itself and not from a silent port.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);  // not executable
    BackendRuntimeService service(options(freePort()));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    QVERIFY(!ready);
    QVERIFY(service.state().hasError());
    QVERIFY2(service.state().message.startsWith(QStringLiteral("本地服务启动失败：")), qPrintable(service.state().message));
    // A reason has to follow the prefix; its wording is left open.
    QVERIFY(service.state().message.size() > QStringLiteral("本地服务启动失败：").size());
    QCOMPARE(service.state().binaryPath, appDir_ + "/orbilune-server");
  }

  void shutdownStopsTheChildAndLeavesTheState() {
    writeProgram(appDir_ + "/orbilune-server", kSleeper);
    BackendRuntimeService service(options(freePort()));
    bool ready = true;
    QVERIFY(await(service.ensureStarted(), ready));
    const qint64 child = service.childPid();
    QVERIFY(alive(child));
    // State and spy are taken after the start, so they show just what shutdown() does.
    const BackendRuntimeState before = service.state();
    QSignalSpy changes(&service, &BackendRuntimeService::changed);
    service.shutdown();
    // No event loop turn lies between the call and this check, so shutdown() has to wait for the
    // child's end before it returns.
    QVERIFY(!alive(child));
    QCOMPARE(service.childPid(), 0);
    QCOMPARE(service.state(), before);
    QCOMPARE(changes.count(), 0);
    service.shutdown();  // nothing left: does nothing
  }

  void theAppLeavingStopsItsChild() {
    writeProgram(appDir_ + "/orbilune-server", kSleeper);
    auto service = std::make_unique<BackendRuntimeService>(options(freePort()));
    bool ready = true;
    QVERIFY(await(service->ensureStarted(), ready));
    const qint64 child = service->childPid();
    // The destructor has to finish the stop itself, since the service is no longer there to hear
    // of the child's end.
    service.reset();
    QVERIFY(!alive(child));
  }
};

// As the Q_OBJECT class is defined in this source file, its generated code is included below.
QTEST_MAIN(BackendRuntimeServiceTest)
#include "backend_runtime_service_test.moc"
