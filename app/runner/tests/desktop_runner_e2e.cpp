// The real program from a copy of its folder: offscreen it reports the
// missing tray and hot key and still shows the launch screen, makes its
// chat-log folder before the window and starts when it cannot; with --port
// it adopts the server there or says at once that there is none; under a
// virtual X display with a window manager and a tray host it opens a
// centred 1200 x 800 "Orbilune", hides on close and comes back on
// Control+Shift+M; the tray's "Quit", and a close with no tray host, stop
// the server it started and exit with 0. A started server is looked for on
// 8080, so the program holds the port8080 lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include "app/services/backend_runtime_service.h"
#include "app/testing/wait.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;

bool alive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}


// A copy of the program's folder (without the server) and a home of its own.
class RunnerCopy {
 public:
  RunnerCopy() {
    EXPECT_TRUE(root_.isValid());
    const QString from = QStringLiteral(ORBILUNE_RUNNER_DIR);
    QDir().mkpath(bin() + "/assets/icons");
    QDir().mkpath(root_.path() + "/home");
    for (const QString f : {"orbilune_app", "liborbilune_app.so", "assets/icons/tray_icon.ico"}) {
      EXPECT_TRUE(QFile::copy(from + "/" + f, bin() + "/" + f)) << f.toStdString();
    }
    QFile::setPermissions(bin() + "/orbilune_app", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString bin() const { return root_.path() + "/bin"; }
  QString path(const QString& name) const { return root_.path() + "/" + name; }

  // How the program finds its server: adopted on the copy's free port
  // (--port), or started from serverDir on the fixed port.
  enum class Server { adopted, started };

  // The program, talking to nothing on a free port unless told to start
  // the server put in serverDir.
  void start(QProcess& p, const QStringList& extra, const QProcessEnvironment& display,
             Server server = Server::adopted) {
    QProcessEnvironment env = display;
    env.insert("HOME", root_.path() + "/home");
    env.insert("XDG_DATA_HOME", root_.path() + "/home/data");
    env.insert("XDG_CONFIG_HOME", root_.path() + "/home/config");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root_.path());
    p.setProgram(bin() + "/orbilune_app");
    QStringList args{"--backend-dir", serverDir()};
    if (server == Server::adopted) args << "--port" << QString::number(port_);
    p.setArguments(args + extra);
    p.start();
    ASSERT_TRUE(p.waitForStarted());
  }
  QString serverDir() const { return root_.path() + "/server"; }
  quint16 port() const { return port_; }
  void setPort(quint16 port) { port_ = port; }

  // A stand-in server in serverDir that never listens, notes its pid in
  // <program>.pid and the SIGTERM it gets in <program>.term; its path.
  QString putStandInServer() {
    EXPECT_TRUE(QDir().mkpath(serverDir()));
    const QString server = serverDir() + "/orbilune-server";
    QFile script(server);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > \"$0.pid\"\ntrap 'echo term > \"$0.term\"; exit 0' TERM\n"
                 "while :; do sleep 0.1; done\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return server;
  }

 private:
  QTemporaryDir root_;
  quint16 port_ = freePort();
};

QProcessEnvironment offscreen() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

QStringList lines(const QByteArray& out) { return QString::fromUtf8(out).split('\n'); }

qsizetype indexOf(const QStringList& all, const QString& prefix) {
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (all[i].startsWith(prefix)) return i;
  }
  return -1;
}

TEST(DesktopRunner, OffscreenReportsTrayAndHotKeyAndReachesTheLaunchScreen) {
  RunnerCopy copy;
  QProcess p;
  copy.start(p, {"--location", "/launch", "--screenshot", copy.path("launch.png")}, offscreen());
  ASSERT_TRUE(p.waitForFinished(30000));
  const QStringList err = lines(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 0) << err.join('\n').toStdString();
  const qsizetype logs = indexOf(err, "ChatLogService: Created chat logs directory at ");
  const qsizetype window = indexOf(err, "[WindowManagerService] Initialized");
  ASSERT_GE(logs, 0) << err.join('\n').toStdString();
  EXPECT_LT(logs, window);
  EXPECT_TRUE(QFileInfo(copy.bin() + "/chat_logs").isDir());
  EXPECT_GT(indexOf(err, "[TrayService] Failed to init tray: "), window);
  EXPECT_GT(indexOf(err, "[ShortcutService] Failed to register hotkey: "), window);
  EXPECT_GE(indexOf(err, "[NotificationService] "), 0);
  EXPECT_TRUE(QFileInfo(copy.path("launch.png")).size() > 0);
}

TEST(DesktopRunner, StartsWhereNoChatLogFolderCanBeMade) {
  RunnerCopy copy;
  // A file where the folder would go: no chat_logs possible, even for root.
  QFile blocker(copy.bin() + "/chat_logs");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QProcess p;
  copy.start(p, {"--location", "/launch", "--screenshot", copy.path("launch.png")}, offscreen());
  ASSERT_TRUE(p.waitForFinished(30000));
  const QStringList err = lines(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 0);
  const qsizetype failed = indexOf(err, "ChatLogService: Failed to create chat logs directory: not a directory: ");
  ASSERT_GE(failed, 0) << err.join('\n').toStdString();
  EXPECT_GT(indexOf(err, "[WindowManagerService] Initialized"), failed);
  EXPECT_TRUE(QFileInfo(copy.path("launch.png")).size() > 0);
}

// A private X display with the named helpers running on it; the test is
// skipped where the X tools are not installed.
class XSession {
 public:
  explicit XSession(const QStringList& helpers) {
    for (const QString tool : {"Xvfb", "xdotool", "xwininfo", "wmctrl"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) missing_ << tool;
    }
    for (const QString& h : helpers) {
      if (QStandardPaths::findExecutable(h.section(' ', 0, 0)).isEmpty()) missing_ << h;
    }
    if (!missing_.isEmpty()) return;
    // Xvfb picks a free display itself and writes its number to stdout once
    // it accepts clients. Two starting at once may pick the same one; the
    // loser quits at once and is started again.
    for (int tries = 0; tries < 10 && !ready_; ++tries) {
      xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
      QString number;
      ready_ = xvfb_.waitForStarted() && testing::spinUntil([&] {
                 xvfb_.waitForReadyRead(50);
                 number += QString::fromLatin1(xvfb_.readAllStandardOutput());
                 return number.contains('\n') || xvfb_.state() != QProcess::Running;
               }) && xvfb_.state() == QProcess::Running;
      display_ = QStringLiteral(":") + number.trimmed();
      if (!ready_) {
        xvfb_.waitForFinished(3000);
        QThread::msleep(100 + 50 * tries);
      }
    }
    if (!ready_) {
      why_ = QStringLiteral("no Xvfb display came up");
      return;
    }
    for (const QString& h : helpers) {
      auto* p = new QProcess;
      p->setProcessEnvironment(env());
      const QStringList parts = h.split(' ');
      p->start(parts[0], parts.mid(1));
      p->waitForStarted();
      helpers_.push_back(p);
      // Each helper is up before the app looks for it.
      if (parts[0] == "openbox") up(p, [&] { return run("wmctrl", {"-m"}) == 0; });
      if (parts[0] == "trayer") up(p, [&] { return run("xwininfo", {"-name", "panel"}) == 0; });
    }
  }
  ~XSession() {
    for (QProcess* p : helpers_) {
      p->terminate();
      p->waitForFinished(3000);
      delete p;
    }
    xvfb_.terminate();
    xvfb_.waitForFinished(3000);
  }
  QString missing() const { return missing_.join(", "); }
  bool ready() const { return ready_; }
  // Why the session is not ready.
  std::string why() const { return why_.toStdString(); }
  QProcessEnvironment env() const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", display_);
    // The window manager and tray host keep their files here.
    e.insert("HOME", home_.path());
    e.insert("XDG_CACHE_HOME", home_.path() + "/cache");
    e.insert("XDG_CONFIG_HOME", home_.path() + "/config");
    e.insert("QT_QPA_PLATFORM", "xcb");
    e.remove("WAYLAND_DISPLAY");
    return e;
  }
  int run(const QString& tool, const QStringList& args, QString* out = nullptr) const {
    QProcess p;
    p.setProcessEnvironment(env());
    p.start(tool, args);
    if (!p.waitForFinished(10000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitCode();
  }
  // The main window's, found among the window manager's windows (a tray
  // icon is named "Orbilune" too); empty while it is not managed.
  QString windowInfo() const {
    QString listed;
    run("wmctrl", {"-l"}, &listed);
    for (const QString& line : listed.split('\n')) {
      if (!line.endsWith(" Orbilune")) continue;
      QString out;
      run("xwininfo", {"-id", line.section(' ', 0, 0), "-stats", "-size"}, &out);
      return out;
    }
    return {};
  }

 private:
  QStringList missing_;
  QTemporaryDir home_;
  QString display_;
  QProcess xvfb_;
  std::vector<QProcess*> helpers_;
  bool ready_ = false;
  QString why_;

  // Waits until the helper answers; one that quits at once (seen with
  // several sessions starting together) is started again a few times.
  template <class F>
  void up(QProcess* helper, F answers) {
    if (!ready_) return;
    for (int tries = 0; tries < 5; ++tries) {
      ready_ = testing::spinUntil([&] { return helper->state() != QProcess::Running || answers(); }, 30s) &&
               helper->state() == QProcess::Running;
      if (ready_) return;
      why_ = QStringLiteral("%1 on %2 (exit %3): %4")
                 .arg(helper->program(), display_)
                 .arg(helper->exitCode())
                 .arg(QString::fromUtf8(helper->readAllStandardError() + helper->readAllStandardOutput()));
      QThread::msleep(200);
      helper->start();
      helper->waitForStarted();
    }
  }
};

int field(const QString& info, const QString& name) {
  const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"));
  const auto m = re.match(info);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool waitForLine(QProcess& p, QString& seen, const QString& line, std::chrono::milliseconds limit = 15s) {
  return testing::spinUntil(
      [&] {
        p.waitForReadyRead(50);
        seen += QString::fromUtf8(p.readAllStandardError());
        return seen.contains(line);
      },
      limit);
}

// Trayer as the tray host: a panel at the top right.
const QString kTrayHost = "trayer --edge top --align right --widthtype pixel --width 100 --heighttype pixel --height 24";

TEST(DesktopRunner, UnderXTheWindowIsCentredHidesOnCloseAndTheHotKeySummonsIt) {
  XSession x({"openbox", kTrayHost});
  if (!x.missing().isEmpty()) GTEST_SKIP() << "not installed: " << x.missing().toStdString();
  ASSERT_TRUE(x.ready()) << x.why();
  RunnerCopy copy;
  QProcess p;
  copy.start(p, {"--location", "/launch"}, x.env());
  QString err;
  ASSERT_TRUE(waitForLine(p, err, "[ShortcutService] Registered global hotkey")) << err.toStdString();
  EXPECT_FALSE(err.contains("[TrayService] Failed to init tray: ")) << err.toStdString();
  ASSERT_TRUE(testing::spinUntil([&] { return x.windowInfo().contains("IsViewable"); }));
  QString info = x.windowInfo();
  EXPECT_EQ(field(info, "Width"), 1200) << info.toStdString();
  EXPECT_EQ(field(info, "Height"), 800);
  EXPECT_TRUE(info.contains("Program supplied minimum size: 800 by 600")) << info.toStdString();
  // Centred on the 1600 x 1000 screen (the frame may shift it a little).
  EXPECT_NEAR(field(info, "Absolute upper-left X") + 600, 800, 30);
  EXPECT_NEAR(field(info, "Absolute upper-left Y") + 400, 500, 40);

  // Closed through the window manager: hidden, the program keeps running.
  ASSERT_EQ(x.run("wmctrl", {"-c", "Orbilune"}), 0);
  ASSERT_TRUE(testing::spinUntil([&] { return !x.windowInfo().contains("IsViewable"); }));
  EXPECT_EQ(p.state(), QProcess::Running);

  auto summonAndCheckFocus = [&] {
    const qsizetype before = err.count("[ShortcutService] Summon hotkey triggered");
    ASSERT_EQ(x.run("xdotool", {"key", "ctrl+shift+m"}), 0);
    ASSERT_TRUE(testing::spinUntil([&] {
      p.waitForReadyRead(50);
      err += QString::fromUtf8(p.readAllStandardError());
      return err.count("[ShortcutService] Summon hotkey triggered") > before;
    }));
    ASSERT_TRUE(testing::spinUntil([&] { return x.windowInfo().contains("IsViewable"); }));
    QString focused;
    EXPECT_TRUE(testing::spinUntil([&] {
      x.run("xdotool", {"getwindowfocus", "getwindowname"}, &focused);
      return focused.trimmed() == "Orbilune";
    })) << focused.toStdString();
  };
  summonAndCheckFocus();

  // From minimised as well.
  QString id;
  x.run("xdotool", {"search", "--onlyvisible", "--name", "^Orbilune$"}, &id);
  ASSERT_EQ(x.run("xdotool", {"windowminimize", id.split('\n').first()}), 0);
  ASSERT_TRUE(testing::spinUntil([&] { return !x.windowInfo().contains("IsViewable"); }));
  summonAndCheckFocus();

  // With Caps Lock on, the key still fires.
  ASSERT_EQ(x.run("xdotool", {"key", "Caps_Lock"}), 0);
  summonAndCheckFocus();
  ASSERT_EQ(x.run("xdotool", {"key", "Caps_Lock"}), 0);

  // A second copy cannot take the key the first one holds; it says so and runs on.
  RunnerCopy second;
  QProcess other;
  second.start(other, {"--location", "/launch"}, x.env());
  QString otherErr;
  ASSERT_TRUE(waitForLine(other, otherErr, "[ShortcutService] ")) << otherErr.toStdString();
  EXPECT_TRUE(otherErr.contains("[ShortcutService] Failed to register hotkey: the key is held by another program"))
      << otherErr.toStdString();
  EXPECT_EQ(other.state(), QProcess::Running);
  other.terminate();
  EXPECT_TRUE(other.waitForFinished(10000));

  p.terminate();
  EXPECT_TRUE(p.waitForFinished(10000));
}

TEST(DesktopRunner, TrayQuitStopsTheStartedServerAndExitsWithZero) {
  XSession x({"openbox", kTrayHost});
  if (!x.missing().isEmpty()) GTEST_SKIP() << "not installed: " << x.missing().toStdString();
  ASSERT_TRUE(x.ready()) << x.why();
  RunnerCopy copy;
  const QString server = copy.putStandInServer();

  QProcess p;
  copy.start(p, {"--location", "/launch"}, x.env(), RunnerCopy::Server::started);
  QString err;
  ASSERT_TRUE(waitForLine(p, err, "[ShortcutService] ")) << err.toStdString();
  EXPECT_FALSE(err.contains("[TrayService] Failed to init tray: ")) << err.toStdString();
  // The app probes the port before it starts the server: slow on a busy machine.
  ASSERT_TRUE(testing::spinUntil([&] { return QFileInfo::exists(server + ".pid"); }, std::chrono::seconds(30)))
      << "the started server never wrote its pid";

  // The icon sits in the tray host's panel; a right click opens the menu.
  QString tree;
  ASSERT_TRUE(testing::spinUntil([&] {
    x.run("xwininfo", {"-root", "-tree"}, &tree);
    return tree.contains(QRegularExpression(R"("Orbilune": \("orbilune_app" "Orbilune"\)\s+\d+x\d+\+0\+0)"));
  })) << tree.toStdString();
  const auto icon = QRegularExpression(R"("Orbilune": \("orbilune_app" "Orbilune"\)\s+(\d+)x(\d+)\+0\+0\s+\+(\d+)\+(\d+))")
                        .match(tree);
  ASSERT_TRUE(icon.hasMatch());
  const int cx = icon.captured(3).toInt() + icon.captured(1).toInt() / 2;
  const int cy = icon.captured(4).toInt() + icon.captured(2).toInt() / 2;
  ASSERT_EQ(x.run("xdotool", {"mousemove", QString::number(cx), QString::number(cy), "click", "3"}), 0);
  QThread::msleep(700);
  // "Show Orbilune", the separator (skipped), "Quit".
  ASSERT_EQ(x.run("xdotool", {"key", "Down", "Down", "Return"}), 0);
  ASSERT_TRUE(p.waitForFinished(15000)) << "still running after Quit";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(QFileInfo::exists(server + ".term"));
  QFile pid(server + ".pid");
  ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
  EXPECT_FALSE(alive(pid.readAll().trimmed().toLongLong()));
}

TEST(DesktopRunner, TrayQuitLeavesAnAdoptedServerRunning) {
  XSession x({"openbox", kTrayHost});
  if (!x.missing().isEmpty()) GTEST_SKIP() << "not installed: " << x.missing().toStdString();
  ASSERT_TRUE(x.ready()) << x.why();
  RunnerCopy copy;
  // Something already on the port: the app adopts it and starts nothing.
  QTcpServer adopted;
  ASSERT_TRUE(adopted.listen(QHostAddress::LocalHost, copy.port()));
  QProcess p;
  copy.start(p, {"--location", "/launch"}, x.env());
  QString err;
  ASSERT_TRUE(waitForLine(p, err, "[ShortcutService] ")) << err.toStdString();
  QString tree;
  const QRegularExpression iconRe(R"("Orbilune": \("orbilune_app" "Orbilune"\)\s+(\d+)x(\d+)\+0\+0\s+\+(\d+)\+(\d+))");
  ASSERT_TRUE(testing::spinUntil([&] {
    x.run("xwininfo", {"-root", "-tree"}, &tree);
    return iconRe.match(tree).hasMatch();
  }));
  const auto icon = iconRe.match(tree);
  const int cx = icon.captured(3).toInt() + icon.captured(1).toInt() / 2;
  const int cy = icon.captured(4).toInt() + icon.captured(2).toInt() / 2;
  ASSERT_EQ(x.run("xdotool", {"mousemove", QString::number(cx), QString::number(cy), "click", "3"}), 0);
  QThread::msleep(700);
  ASSERT_EQ(x.run("xdotool", {"key", "Down", "Down", "Return"}), 0);
  ASSERT_TRUE(testing::spinUntil([&] { return p.state() == QProcess::NotRunning; }, 15s));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(adopted.isListening());
}

// With no tray host a hidden window could come back only by the hot key:
// a close quits as the tray's "Quit" does.
TEST(DesktopRunner, ACloseWithNoTrayStopsTheStartedServerAndExitsWithZero) {
  XSession x({"openbox"});
  if (!x.missing().isEmpty()) GTEST_SKIP() << "not installed: " << x.missing().toStdString();
  ASSERT_TRUE(x.ready()) << x.why();
  RunnerCopy copy;
  const QString server = copy.putStandInServer();
  QProcess p;
  copy.start(p, {"--location", "/launch"}, x.env(), RunnerCopy::Server::started);
  QString err;
  ASSERT_TRUE(waitForLine(p, err, "[TrayService] Failed to init tray: ")) << err.toStdString();
  // The app probes the port before it starts the server: slow on a busy machine.
  ASSERT_TRUE(testing::spinUntil([&] { return QFileInfo::exists(server + ".pid"); }, std::chrono::seconds(30)))
      << "the started server never wrote its pid";
  ASSERT_TRUE(testing::spinUntil([&] { return x.windowInfo().contains("IsViewable"); }));

  ASSERT_EQ(x.run("wmctrl", {"-c", "Orbilune"}), 0);
  ASSERT_TRUE(p.waitForFinished(15000)) << "still running after the close";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  err += QString::fromUtf8(p.readAllStandardError());
  EXPECT_TRUE(err.contains("[WindowManagerService] Closed with no tray icon: quitting")) << err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(server + ".term"));
  QFile pid(server + ".pid");
  ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
  EXPECT_FALSE(alive(pid.readAll().trimmed().toLongLong()));
}

TEST(DesktopRunner, ACloseWithNoTrayLeavesAnAdoptedServerRunning) {
  XSession x({"openbox"});
  if (!x.missing().isEmpty()) GTEST_SKIP() << "not installed: " << x.missing().toStdString();
  ASSERT_TRUE(x.ready()) << x.why();
  RunnerCopy copy;
  QTcpServer adopted;
  ASSERT_TRUE(adopted.listen(QHostAddress::LocalHost, copy.port()));
  QProcess p;
  copy.start(p, {"--location", "/launch"}, x.env());
  ASSERT_TRUE(testing::spinUntil([&] { return x.windowInfo().contains("IsViewable"); }));
  ASSERT_EQ(x.run("wmctrl", {"-c", "Orbilune"}), 0);
  ASSERT_TRUE(testing::spinUntil([&] { return p.state() == QProcess::NotRunning; }, 15s));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_TRUE(adopted.isListening());
}

// --port N: the server there is adopted and signed in against; with
// nothing there the app says so at once, naming N, and starts nothing.
TEST(DesktopRunner, APortWithAServerIsAdoptedAndSignedInAgainst) {
  orbilune::testing::FakeHttpServer server;
  server.route("GET", "/health",
               orbilune::testing::FakeReply{.status = 200,
                                            .headers = {{"Content-Type", "application/json"},
                                                        {"X-Orbilune-Version", "1.0.1"}},
                                            .body = R"({"status":"ok"})"});
  RunnerCopy copy;
  copy.setPort(server.port());
  copy.putStandInServer();
  QFile token(copy.path("token"));
  ASSERT_TRUE(token.open(QIODevice::WriteOnly));
  token.write("tok-1\n");
  token.close();
  QProcess p;
  copy.start(p, {"--session-token-file", copy.path("token"), "--screenshot", copy.path("shot.png")}, offscreen());
  ASSERT_TRUE(p.waitForFinished(30000));
  const QString err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
  EXPECT_FALSE(err.contains("[BackendRuntimeService] ")) << err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(copy.serverDir() + "/orbilune-server.pid"));
  bool restored = false;
  for (const auto& r : server.requests()) {
    restored = restored || (r.path == "/api/saas/auth/me" && r.header("Authorization") == "Bearer tok-1");
  }
  EXPECT_TRUE(restored) << "the session was not restored against the adopted server";
}

TEST(DesktopRunner, APortWithNothingOnItIsReportedAtOnceAndNoServerStarts) {
  RunnerCopy copy;
  copy.putStandInServer();
  QProcess p;
  QElapsedTimer clock;
  clock.start();
  copy.start(p, {"--location", "/launch"}, offscreen());
  QString err;
  const QString said = "[BackendRuntimeService] " + services::backendPortClosedText(copy.port());
  ASSERT_TRUE(waitForLine(p, err, said, 5s)) << err.toStdString();
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(said.contains(QString::number(copy.port())));
  EXPECT_FALSE(QFileInfo::exists(copy.serverDir() + "/orbilune-server.pid"));
  p.terminate();
  EXPECT_TRUE(p.waitForFinished(10000));
}

TEST(DesktopRunner, APortThatIsNoNumberIsRefused) {
  RunnerCopy copy;
  QProcess p;
  copy.start(p, {"--port", "80x"}, offscreen());
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("--port wants a port number")) ;
}

}  // namespace
}  // namespace orbilune::app
