/*
 * Makes the local server available on the configured port: it adopts one that already answers
 * there, otherwise finds a program file, launches it as a child process and polls until it
 * responds. ensureStarted() leads a run through probe(), resolveBackendBinary(), startChild() and
 * waitUntilReachable(), and its outcomes go through finish(), which publishes the state and
 * completes the shared result. The steps are callbacks on the event loop, so they carry the run's
 * number and do nothing once run_ has moved on. process_ keeps the launched child even after a
 * failed run, and shutdown() stops that child alone.
 */
#include "app/services/backend_runtime_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

namespace orbilune::app::services {

// The order counts: resolveBackendBinary() tries the names in turn and builds its fallback path
// from the first.
QStringList defaultBackendProgramNames() {
#ifdef Q_OS_WIN
  return {QStringLiteral("orbilune-server.exe"), QStringLiteral("orbilune-backend.exe")};
#else
  return {QStringLiteral("orbilune-server"), QStringLiteral("orbilune-backend")};
#endif
}

QString backendNotFoundText() {
  return QStringLiteral("未找到本地服务程序，请确认安装包内包含 orbilune-server.exe 或 orbilune-backend.exe。");
}

QString backendPortSilentText(quint16 port) {
  return QStringLiteral("本地服务已尝试启动，但 %1 端口暂时不可用，请重试。").arg(port);
}

QString backendStartFailedText(const QString& error) { return QStringLiteral("本地服务启动失败：") + error; }

// Only the reason: ensureStarted() puts the prefix of backendStartFailedText() before it, while
// the closed-port text below is shown as it stands.
QString backendPortTakenError(quint16 port) {
  return QStringLiteral("%1 端口已被其他程序占用，它不是 Orbilune 本地服务").arg(port);
}

QString backendPortClosedText(quint16 port) {
  return QStringLiteral("%1 端口上没有正在运行的 Orbilune 本地服务，请先启动它，或去掉 --port 由应用启动本地服务。").arg(port);
}

BackendRuntimeService::BackendRuntimeService(BackendRuntimeOptions options, QObject* parent)
    : StateNotifier(BackendRuntimeState{}, parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
  if (options_.programNames.isEmpty()) options_.programNames = defaultBackendProgramNames();
  // The probe talks to this machine only, whatever proxy the environment names.
  network_->setProxy(QNetworkProxy::NoProxy);
}

BackendRuntimeService::~BackendRuntimeService() { shutdown(); }

qint64 BackendRuntimeService::childPid() const { return process_ ? process_->processId() : 0; }

// Callers that arrive during a run share its result, so two quick calls launch one child. After
// finish() the next call begins a new run with a fresh probe.
BackendStart BackendRuntimeService::ensureStarted() {
  if (running_) return running_->pending();
  running_ = std::make_shared<core::Completer<bool, QString>>();
  // Taken before the probe, because finish() empties running_ and the caller still needs this
  // run's result.
  BackendStart pending = running_->pending();
  const quint64 run = ++run_;
  setState(BackendRuntimeState{.isStarting = true, .hasAttempted = true});
  probe([this, run](Probe found) {
    if (run != run_) return;
    if (found == Probe::ours) return finish(BackendRuntimeState{.isReady = true, .hasAttempted = true}, true);
    if (found == Probe::foreign) {
      return finish(BackendRuntimeState{.hasAttempted = true,
                                        .message = backendStartFailedText(backendPortTakenError(options_.port))},
                    false);
    }
    // In this mode nothing is launched: a closed port ends the run.
    if (options_.adoptOnly) {
      return finish(BackendRuntimeState{.hasAttempted = true, .message = backendPortClosedText(options_.port)}, false);
    }
    const std::expected<QString, QString> path = resolveBackendBinary();
    if (!path) return finish(BackendRuntimeState{.hasAttempted = true, .message = backendStartFailedText(path.error())}, false);
    // The resolver returns a path even when it found no file, so the existence check belongs here;
    // the path goes into the state to show where the program was expected.
    if (!QFileInfo(*path).isFile()) {
      return finish(BackendRuntimeState{.hasAttempted = true, .message = backendNotFoundText(), .binaryPath = *path},
                    false);
    }
    startChild(*path);
  });
  return pending;
}

// Empties running_ and advances run_ before setState(), so a listener that calls ensureStarted()
// at once gets a new run instead of the one just ending. The waiting callers are completed last,
// when the new state is already in place.
void BackendRuntimeService::finish(BackendRuntimeState next, bool ready) {
  auto done = std::move(running_);
  running_.reset();
  ++run_;
  setState(std::move(next));
  if (done) done->complete(ready);
}

// With the folder /opt/app/bin and two names, both are tried in /opt/app/bin, then both in
// /opt/app/bin/.., and the first existing file wins. When none exists the result is the first name
// in /opt/app/bin; the error is kept for an unknown folder.
std::expected<QString, QString> BackendRuntimeService::resolveBackendBinary() const {
  const QString dir = options_.appDir.isEmpty() ? QCoreApplication::applicationDirPath() : options_.appDir;
  if (dir.isEmpty()) return std::unexpected(QStringLiteral("无法确定应用程序所在的目录"));
  const auto join = [](const QString& a, const QString& b) { return QDir::toNativeSeparators(a + u'/' + b); };
  for (const QString& name : options_.programNames) {
    if (const QString p = join(dir, name); QFileInfo(p).isFile()) return p;
  }
  // The parent written with "..", as the user will look for it.
  for (const QString& name : options_.programNames) {
    if (const QString p = join(dir + QStringLiteral("/.."), name); QFileInfo(p).isFile()) return p;
  }
  return join(dir, options_.programNames.value(0));
}

void BackendRuntimeService::startChild(const QString& path) {
  // A child of an earlier try that never answered still holds the port
  // and would outlive the app: stop it before its successor starts. The
  // stop is awaited on the event loop, so a retry never holds the window.
  if (process_) {
    QProcess* earlier = process_;
    process_.clear();
    // If the run ends while the earlier child is stopping, the number no longer matches and no
    // successor is launched.
    const quint64 run = run_;
    return stopChildThen(earlier, [this, run, path] {
      if (run == run_) launchChild(path);
    });
  }
  launchChild(path);
}

void BackendRuntimeService::stopChildThen(QProcess* child, std::function<void()> next) {
  // Drops the handlers launchChild() attached, so stopping this child is not taken for a failure.
  // It must come before the finished connection below, which it would remove as well.
  child->disconnect(this);
  // A child that has already exited emits no further finished signal, so next has to run directly.
  if (child->state() == QProcess::NotRunning) {
    child->deleteLater();
    return next();
  }
  connect(child, &QProcess::finished, this, [child, next = std::move(next)] {
    child->deleteLater();
    next();
  });
#ifdef Q_OS_WIN
  // A console program ignores the close message terminate() posts.
  child->kill();
#else
  child->terminate();
  // The child is the timer's context, so the forced kill lapses if the child is deleted first.
  QTimer::singleShot(options_.stopWait, child, [child] {
    if (child->state() != QProcess::NotRunning) child->kill();
  });
#endif
}

void BackendRuntimeService::launchChild(const QString& path) {
  auto* child = new QProcess(this);
  child->setProgram(path);
  child->setArguments({QStringLiteral("--port"), QString::number(options_.port)});
  // Thrown away so that the child never blocks on a full pipe.
  child->setStandardOutputFile(QProcess::nullDevice());
  child->setStandardErrorFile(QProcess::nullDevice());
  process_ = child;
  const quint64 run = run_;
  // Only a failed start ends the run here. A child that crashes later is noticed by the polling,
  // which runs out of attempts. The handlers are connected before start() so that an early signal
  // is not missed.
  connect(child, &QProcess::errorOccurred, this, [this, run, child, path](QProcess::ProcessError error) {
    if (run != run_ || error != QProcess::FailedToStart) return;
    const QString text = child->errorString();
    finish(BackendRuntimeState{.hasAttempted = true, .message = backendStartFailedText(text), .binaryPath = path}, false);
  });
  connect(child, &QProcess::started, this, [this, run, path] {
    if (run != run_) return;
    waitUntilReachable(options_.attempts, [this, run, path](bool ready) {
      if (run != run_) return;
      if (ready) return finish(BackendRuntimeState{.isReady = true, .hasAttempted = true, .binaryPath = path}, true);
      finish(BackendRuntimeState{.hasAttempted = true, .message = backendPortSilentText(options_.port), .binaryPath = path},
             false);
    });
  });
  child->start(QIODevice::NotOpen);
}

// Pauses before each probe, since a fresh child needs time to open its port. With left at 3 there
// are at most three pauses and probes, then done(false); a closed port and a foreign answer each
// use up one attempt.
void BackendRuntimeService::waitUntilReachable(int left, std::function<void(bool)> done) {
  if (left <= 0) return done(false);
  QTimer::singleShot(options_.pause, this, [this, left, done = std::move(done)]() mutable {
    // A stranger on the port is not our server coming up.
    probe([this, left, done = std::move(done)](Probe found) mutable {
      if (found == Probe::ours) return done(true);
      waitUntilReachable(left - 1, std::move(done));
    });
  });
}

// Two stages tell a free port from an occupied one: without a TCP connection it is closed, and
// with one the health request decides between ours and foreign.
void BackendRuntimeService::probe(std::function<void(Probe)> done) {
  isReachable().then([this, done = std::move(done)](const core::Pending<bool, QString>::Outcome& open) {
    if (!open || !*open) return done(Probe::closed);
    isOurServer().then([done](const core::Pending<bool, QString>::Outcome& ours) {
      done(ours && *ours ? Probe::ours : Probe::foreign);
    });
  });
}

core::Pending<bool, QString> BackendRuntimeService::isReachable() {
  core::Completer<bool, QString> result;
  auto* socket = new QTcpSocket(this);
  auto* timer = new QTimer(socket);
  timer->setSingleShot(true);
  // Connected, error and time-out compete, and the first to arrive decides. The socket's signals
  // are disconnected before abort() so that aborting cannot call back into this; the timer is the
  // socket's child and goes with it.
  auto settle = [socket, timer, result](bool open) mutable {
    if (result.isDone()) return;
    timer->stop();
    result.complete(open);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
  };
  connect(socket, &QTcpSocket::connected, socket, [settle]() mutable { settle(true); });
  connect(socket, &QTcpSocket::errorOccurred, socket, [settle]() mutable { settle(false); });
  connect(timer, &QTimer::timeout, socket, [settle]() mutable { settle(false); });
  timer->start(options_.probeTimeout);
  socket->setProxy(QNetworkProxy::NoProxy);
  socket->connectToHost(options_.host, options_.port);
  return result.pending();
}

// A failed request or a time-out also ends in finished, so the result is completed with false
// rather than left open.
core::Pending<bool, QString> BackendRuntimeService::isOurServer() {
  core::Completer<bool, QString> result;
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(options_.host);
  url.setPort(options_.port);
  url.setPath(QStringLiteral("/health"));
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(options_.probeTimeout.count()));
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // A redirect is not followed, so its 3xx status fails the check for 200 below.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  connect(reply, &QNetworkReply::finished, this, [reply, result]() mutable {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200 || !reply->hasRawHeader("X-Orbilune-Version")) {
      return result.complete(false);
    }
    const QJsonDocument body = QJsonDocument::fromJson(reply->readAll());
    // The object must match exactly: {"status":"ok"} passes, while the same object with one more
    // key does not.
    result.complete(body.isObject() && body.object() == QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
  });
  return result.pending();
}

// The blocking counterpart of stopChildThen(), for shutdown() and thus the destructor, where no
// later event-loop turn can be counted on. Off Windows it can hold the thread for stopWait plus
// one second.
void BackendRuntimeService::stopChild(QProcess* child) {
  if (child->state() != QProcess::NotRunning) {
    child->disconnect(this);
#ifdef Q_OS_WIN
    // A console program ignores the close message terminate() posts.
    child->kill();
#else
    child->terminate();
    if (!child->waitForFinished(static_cast<int>(options_.stopWait.count()))) child->kill();
#endif
    // Gives a killed process up to a second to end; it returns at once when the child has already
    // finished.
    child->waitForFinished(1000);
  }
  child->deleteLater();
}

void BackendRuntimeService::shutdown() {
  if (!process_) return;
  QProcess* child = process_;
  // Cleared first, so a second call, such as the destructor's after an explicit shutdown, finds
  // nothing to stop.
  process_.clear();
  stopChild(child);
}

}  // namespace orbilune::app::services
