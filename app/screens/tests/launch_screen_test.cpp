// The launch screen against the real BackendRuntimeService, with stand-in
// programs and a private port: what the panel says, the retry, and where
// the launch leads.
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "app/core/providers.h"
#include "app/providers/app_providers.h"
#include "app/screens/launch_screen.h"
#include "app/services/api_service.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_outline_button.h"

using namespace std::chrono_literals;
using namespace orbilune::app;

namespace {

// Answers with one fixed healthy reply and never reads the request, so the path asked for makes no
// difference. The test picks the moment it starts listening, which decides whether the backend's
// probe finds a server.
class HealthServer : public QTcpServer {
 public:
  HealthServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One pass empties the queue, so connections that arrived together are all served.
      while (QTcpSocket* c = nextPendingConnection()) {
        // The socket itself is the context object, so the handler goes away with the socket and
        // cannot run on a deleted one.
        connect(c, &QTcpSocket::readyRead, c, [c] {
          // Content-Length must match the body byte for byte: {"status":"ok"} is 15 bytes. A
          // changed body needs a new number here.
          c->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Orbilune-Version: 1.0.1\r\n"
                   "Content-Length: 15\r\nConnection: close\r\n\r\n{\"status\":\"ok\"}");
          // Closing this way lets the queued bytes go out first, so the reply is not cut off. It
          // also keeps the promise of the Connection: close header.
          c->disconnectFromHost();
        });
      }
    });
  }
};

// The server's /health, and the two session calls with fixed answers.
class FakeApi : public QTcpServer {
 public:
  // Holds a whole HTTP response, status line included, so a test can make the call fail as easily
  // as answer. The default is a failure: a test that sets nothing gets no session.
  QByteArray me = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
  QByteArray workspaces = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
  // Collects the header lines from the requests in the order they arrive, with the case and inner
  // spacing the client sent. Tests can therefore compare the complete line.
  QList<QByteArray> authorizations;

  // Wraps a body in a 200 response. The length is taken from the byte array, so it counts UTF-8
  // bytes rather than characters. Without a Connection: close header the client may send its next
  // request on the same socket.
  static QByteArray json(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Orbilune-Version: 1.0.1\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
  }

  FakeApi() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* c = nextPendingConnection()) {
        connect(c, &QTcpSocket::readyRead, c, [this, c] {
          // A request may arrive in several pieces, so bytes are gathered per socket until the
          // blank line that ends the headers. The requests served here are GETs without a body, so
          // nothing after that line has to be awaited.
          buffer_[c] += c->readAll();
          const QByteArray& req = buffer_[c];
          if (!req.contains("\r\n\r\n")) return;
          for (const QByteArray& line : req.split('\n')) {
            // Splitting at the newline leaves a carriage return at the end of the line, which
            // trimmed() removes. The header name is matched in lower case because HTTP header
            // names ignore case.
            if (line.toLower().startsWith("authorization:")) authorizations << line.trimmed();
          }
          // The space after the path makes the match exact: "/health?x=1" or a longer path falls
          // through to the 404.
          if (req.startsWith("GET /health ")) c->write(json(R"({"status":"ok"})"));
          else if (req.startsWith("GET /api/saas/auth/me ")) c->write(me);
          else if (req.startsWith("GET /api/saas/workspaces ")) c->write(workspaces);
          else c->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
          // Clears the slate for the next request on this socket. It has to come last, because req
          // is a reference into this hash and would dangle after the removal.
          buffer_.remove(c);
        });
      }
    });
  }

 private:
  QHash<QTcpSocket*, QByteArray> buffer_;
};

// Listening on port 0 lets the system choose an unused port. The listener closes when the function
// returns, so the test can then listen on that number itself, or leave it closed to play a missing
// server.
quint16 freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// Gives one marker for a label that does not exist and for one that is hidden, so a comparison
// with the expected text fails in both cases. Visibility is asked relative to w, so the state of
// w's own window does not affect the answer.
QString text(QWidget& w, const char* name) {
  auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
  return l && l->isVisibleTo(&w) ? l->text() : QStringLiteral("<hidden>");
}

}  // namespace

// Each test starts the backend, builds a screen on the same providers and waits on state or on the
// recorded locations. The waits run the event loop, which is what lets the probes, timers and
// replies move on. The screen is a local of the test, so it is destroyed before cleanup() drops
// the providers it was built from.
class LaunchScreenTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  std::unique_ptr<core::AppProviders> providers_;
  // Records the locations the screen asks for, in order. Comparing the whole list also shows that
  // the launch happened once and not twice.
  QStringList went_;
  quint16 port_ = 0;

  // Writes a shell script under the server's name into the folder that the backend options give as
  // appDir. The owner's execute bit is needed, or the script could not be started.
  void program(const QByteArray& body) {
    QFile f(root_.path() + "/orbilune-server");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // The navigation callback just writes down the location, so the screen stays in place after a
  // launch and can still be examined.
  std::unique_ptr<screens::LaunchScreen> screen() {
    auto s = std::make_unique<screens::LaunchScreen>(*providers_, [this](const QString& to) { went_ << to; });
    s->resize(1200, 800);
    s->show();
    return s;
  }
  services::BackendRuntimeService& backend() { return providers_->read(providers::backendRuntimeProvider); }

 private slots:
  void init() {
    QVERIFY(root_.isValid());
    // The folder lives as long as the test object, so a script left by an earlier test has to go,
    // or the test without a program would find one.
    QFile::remove(root_.path() + "/orbilune-server");
    went_.clear();
    port_ = freePort();
    providers_ = std::make_unique<core::AppProviders>();
    // The override is in place before a test first reads the backend. The short probe, the short
    // pause and three attempts bring a failure well within the 5000 ms the tests wait for it.
    providers_->overrideWith(providers::backendRuntimeOptionsProvider, [this](core::ProviderRef&) {
      auto o = std::make_unique<services::BackendRuntimeOptions>();
      o->host = QStringLiteral("127.0.0.1");
      o->port = port_;
      o->appDir = root_.path();
      o->probeTimeout = 500ms;
      o->pause = 50ms;
      o->attempts = 3;
      return o;
    });
  }
  void cleanup() { providers_.reset(); }

  void aHeldTokenIsRestored_data() {
    QTest::addColumn<QByteArray>("me");
    QTest::addColumn<QByteArray>("workspaces");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QString>("token");
    const QByteArray fail = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
    // The workspaces call fails in this row, so w9 can only come from the session answer. The
    // token stays exactly as it was set, spaces included.
    QTest::newRow("current session") << FakeApi::json(R"({"data":{"user":{"id":"u1"},"workspace":{"id":"w9"}}})")
                                     << fail << "/dashboard" << "w9" << " tok ";
    // The first workspace of the list is taken, and the token ends up trimmed, unlike in the row
    // above.
    QTest::newRow("session fails, first workspace")
        << fail << FakeApi::json(R"({"data":[{"id":"w1","name":"A"},{"id":"w2"}]})") << "/dashboard" << "w1" << "tok";
    // A list that is read but empty ends like a failed call: the token is cleared and the launch
    // leads to the welcome page.
    QTest::newRow("session fails, no workspace") << fail << FakeApi::json(R"({"data":[]})") << "/welcome" << ""
                                                 << "";
    QTest::newRow("both fail") << fail << fail << "/welcome" << "" << "";
    // The session call succeeds here, so the token is kept even though an empty workspace id still
    // leads to the welcome page.
    QTest::newRow("session without workspace id")
        << FakeApi::json(R"({"data":{"user":{"id":"u1"},"workspace":{"id":""}}})") << fail << "/welcome" << ""
        << " tok ";
  }
  void aHeldTokenIsRestored() {
    QFETCH(QByteArray, me);
    QFETCH(QByteArray, workspaces);
    QFETCH(QString, location);
    QFETCH(QString, workspace);
    QFETCH(QString, token);
    FakeApi api;
    api.me = me;
    api.workspaces = workspaces;
    // Takes the port that the backend options name, so this one server answers the health probe as
    // well as the session calls.
    QVERIFY(api.listen(QHostAddress::LocalHost, port_));
    providers_->overrideWith(providers::apiOptionsProvider, [this](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(
          services::ApiOptions{QStringLiteral("http://127.0.0.1:%1").arg(port_)});
    });
    // The padding is deliberate: the rows tell a kept token from a trimmed one, and the header
    // check at the end expects it without spaces.
    providers_->read(providers::authProvider).setToken(QStringLiteral(" tok "));
    backend().initialize();
    auto s = screen();
    QVERIFY(QTest::qWaitFor([&] { return !went_.isEmpty(); }, 5000));
    QCOMPARE(went_, QStringList{location});
    const services::AuthState& auth = providers_->read(providers::authProvider).state();
    QCOMPARE(auth.workspace ? auth.workspace->id : QString(), workspace);
    QCOMPARE(auth.token, token);
    QVERIFY(api.authorizations.contains("Authorization: Bearer tok"));
  }

  void aReadyServerLaunchesToSignInOnItsOwn() {
    HealthServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, port_));
    backend().initialize();
    auto s = screen();
    // No event loop has run since initialize(), so the panel must still show the starting state
    // although the server is already listening.
    QCOMPARE(text(*s, "backendTitle"), QStringLiteral("正在连接本地服务"));
    QVERIFY(QTest::qWaitFor([&] { return backend().state().isReady; }, 5000));
    QCOMPARE(text(*s, "launchStatus"), QStringLiteral("本地运行 · 正式客户交付工作区"));
    // The automatic launch found the server starting and runs once it is ready.
    QVERIFY(QTest::qWaitFor([&] { return s->busy(); }, 2000));
    QVERIFY(s->findChild<QWidget*>("launchSpinner")->isVisibleTo(s.get()));
    QVERIFY(QTest::qWaitFor([&] { return !went_.isEmpty(); }, 2000));
    QCOMPARE(went_, QStringList{"/welcome"});
  }

  void noProgramShowsTheFailureAndLaunchesNothing() {
    backend().initialize();
    auto s = screen();
    QVERIFY(QTest::qWaitFor([&] { return backend().state().hasError(); }, 5000));
    // Nothing signals that a launch did not happen, so the test waits a fixed time before it
    // checks that no location was recorded.
    QTest::qWait(300);  // past the automatic launch
    QCOMPARE(text(*s, "backendTitle"), QStringLiteral("本地服务未启动"));
    QCOMPARE(text(*s, "backendBody"),
             QStringLiteral("未找到本地服务程序，请确认安装包内包含 orbilune-server.exe 或 orbilune-backend.exe。"));
    QVERIFY(text(*s, "backendPath").endsWith(QStringLiteral("/orbilune-server")));
    QCOMPARE(text(*s, "launchStatus"), QStringLiteral("需要本地服务后才能进入正式交付工作区"));
    auto* retry = s->findChild<widgets::ZoButton*>("retryBackend");
    QCOMPARE(retry->label(), QStringLiteral("重试启动"));
    QVERIFY(retry->isActive());
    QVERIFY(went_.isEmpty());
    // The sign-in button still works while the backend is down; this click accounts for the single
    // location recorded.
    QTest::mouseClick(s->findChild<widgets::ZoOutlineButton*>("toSignIn"), Qt::LeftButton);
    QCOMPARE(went_, QStringList{"/welcome"});
  }

  void aRetryShowsItsProgressAndKeepsOnlyTheNewestChild() {
    // The program runs but never opens the port, so the probes run out while the child lives. With
    // exec the shell becomes the sleep, so the child's pid is the process that has to end and no
    // second process stays behind.
    program("exec sleep 60");
    backend().initialize();
    auto s = screen();
    QVERIFY(QTest::qWaitFor([&] { return backend().state().hasError(); }, 5000));
    QCOMPARE(text(*s, "backendBody"), QStringLiteral("本地服务已尝试启动，但 %1 端口暂时不可用，请重试。").arg(port_));
    QCOMPARE(text(*s, "backendPath"), root_.path() + "/orbilune-server");
    // Must be read before the retry, which replaces the child.
    const qint64 first = backend().childPid();
    auto* retry = s->findChild<widgets::ZoButton*>("retryBackend");
    QTest::mouseClick(retry, Qt::LeftButton);
    // Read straight after the click with no wait between, so the panel has to change within the
    // click itself.
    QCOMPARE(text(*s, "backendTitle"), QStringLiteral("正在连接本地服务"));
    QCOMPARE(retry->label(), QStringLiteral("正在重试"));
    QVERIFY(!retry->isActive());
    QVERIFY(QTest::qWaitFor([&] { return backend().state().hasError(); }, 5000));
    // The error in the state and the end of the screen's busy phase are separate moments, so the
    // button is checked after both.
    QVERIFY(QTest::qWaitFor([&] { return !s->busy(); }, 1000));
    QVERIFY(retry->isActive());
    QVERIFY(backend().childPid() != first);
    // Signal 0 delivers nothing and just asks whether the process exists. The first child must be
    // gone, while the second is still there although its attempt failed too.
    QVERIFY(::kill(static_cast<pid_t>(first), 0) != 0);
    QVERIFY(::kill(static_cast<pid_t>(backend().childPid()), 0) == 0);
    QVERIFY(went_.isEmpty());
  }

  void aRetryThatEndsReadyLaunchesWithoutATap() {
    backend().initialize();
    auto s = screen();
    QVERIFY(QTest::qWaitFor([&] { return backend().state().hasError(); }, 5000));
    // Lets the automatic launch pass with the backend down, so the launch that follows can only
    // come from the retry.
    QTest::qWait(300);
    HealthServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, port_));
    QTest::mouseClick(s->findChild<widgets::ZoButton*>("retryBackend"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !went_.isEmpty(); }, 5000));
    QCOMPARE(went_, QStringList{"/welcome"});
  }
};

QTEST_MAIN(LaunchScreenTest)
#include "launch_screen_test.moc"
