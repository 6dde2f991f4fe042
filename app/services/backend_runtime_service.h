#pragma once
// Makes sure the local server answers before the app needs it: adopts one
// that already runs on the port, or starts the program shipped beside the
// app and waits for it. Each step is published as a BackendRuntimeState.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

#include "app/core/pending.h"
#include "app/core/state_notifier.h"

class QNetworkAccessManager;
class QProcess;

namespace orbilune::app::services {

struct BackendRuntimeState {
  bool isStarting = false;
  bool isReady = false;
  bool hasAttempted = false;
  QString message;     // a failure text for the user; empty otherwise
  QString binaryPath;  // the program tried or started; empty when adopted or untried

  bool hasError() const { return hasAttempted && !isStarting && !isReady && !message.isEmpty(); }
  bool operator==(const BackendRuntimeState&) const = default;
};

// Where and how to look. The defaults are the shipped app's; tests point
// the port and the directory elsewhere and shorten the waits.
struct BackendRuntimeOptions {
  QString host = QStringLiteral("localhost");
  quint16 port = 8080;
  QString appDir;            // empty: the running program's directory
  QStringList programNames;  // empty: the platform's names, in order of preference
  std::chrono::milliseconds probeTimeout{2000};
  std::chrono::milliseconds pause{500};
  int attempts = 20;
  std::chrono::milliseconds stopWait{3000};
  // Adopt a server on the port or fail with backendPortClosedText: never
  // start one (the runner's --port, since the server listens where its
  // own settings say).
  bool adoptOnly = false;
};

// "orbilune-server" and "orbilune-backend", with ".exe" on Windows.
QStringList defaultBackendProgramNames();

QString backendNotFoundText();
QString backendPortSilentText(quint16 port);
QString backendStartFailedText(const QString& error);
QString backendPortTakenError(quint16 port);
QString backendPortClosedText(quint16 port);

// The outcome of ensureStarted: whether the server answers at the end.
using BackendStart = core::Pending<bool, QString>;

class BackendRuntimeService : public core::StateNotifier<BackendRuntimeState> {
 public:
  explicit BackendRuntimeService(BackendRuntimeOptions options = {}, QObject* parent = nullptr);
  // Stops the child it started, as shutdown does.
  ~BackendRuntimeService() override;

  const BackendRuntimeOptions& options() const { return options_; }

  // ensureStarted, for callers that only need to know when it is over.
  BackendStart initialize() { return ensureStarted(); }
  // Adopt or start; never fails (the outcome is always a value). A call
  // while one is under way joins it.
  BackendStart ensureStarted();
  // Stops the child this service started, if any: SIGTERM (the server
  // closes its database then), a bounded wait, then a kill. The state is
  // left as it is and no one is told.
  void shutdown();

  // The started child's process id, 0 when there is none.
  qint64 childPid() const;

  // Steps of ensureStarted, open for tests.
  std::expected<QString, QString> resolveBackendBinary() const;
  // Whether the port accepts a TCP connection within the probe time-out.
  core::Pending<bool, QString> isReachable();
  // Whether the listener is this system's server: GET /health answers
  // 200 {"status":"ok"} with an X-Orbilune-Version header.
  core::Pending<bool, QString> isOurServer();

 private:
  enum class Probe { closed, ours, foreign };
  void probe(std::function<void(Probe)> done);
  void startChild(const QString& path);
  void waitUntilReachable(int left, std::function<void(bool)> done);
  void finish(BackendRuntimeState next, bool ready);
  void launchChild(const QString& path);
  // Blocking: for shutdown, when the event loop is over.
  void stopChild(QProcess* child);
  // SIGTERM, then a kill after stopWait; next runs once the child is gone.
  void stopChildThen(QProcess* child, std::function<void()> next);

  BackendRuntimeOptions options_;
  QNetworkAccessManager* network_;
  QPointer<QProcess> process_;
  std::shared_ptr<core::Completer<bool, QString>> running_;
  quint64 run_ = 0;  // the current ensureStarted; stale callbacks compare against it
};

}  // namespace orbilune::app::services
