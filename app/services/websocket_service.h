#pragma once
// The client of the server's WebSocket hub ("/ws"). One channel at a time:
// an application ping every 15 s, a reconnect with exponential back-off
// when the channel fails, closes or stops answering, and delivery of each
// frame that names a room to that room's callbacks in subscription order.
// Its traffic goes to a plain-text debug log, ws_debug.log in the
// temporary directory.

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"

class QTimer;
class QWebSocket;

namespace orbilune::app::services {

enum class ConnectionStatus { disconnected, connecting, connected, reconnecting };

// "ConnectionStatus.connected" and so on.
QString statusText(ConnectionStatus status);

class ReconnectStrategy {
 public:
  // Counts one more attempt and returns 2^attempt s, between 1 s and 60 s.
  std::chrono::seconds nextDelay();
  void reset() { attempt_ = 0; }
  int attempt() const { return attempt_; }

 private:
  int attempt_ = 0;
};

// A delay as hours:minutes:seconds with six decimals ("0:00:04.000000").
QString delayText(std::chrono::microseconds delay);

struct WebSocketTiming {
  std::chrono::milliseconds heartbeat{15000};
  std::chrono::milliseconds pongDeadline{35000};
  // "connected" is reported at the later of this and the open handshake.
  std::chrono::milliseconds settle{200};
  // A handshake not done by then fails the attempt.
  std::chrono::milliseconds openDeadline{30000};
  // What one second of back-off lasts; tests shorten it.
  std::chrono::milliseconds reconnectUnit{1000};
};

struct WebSocketOptions {
  QString url;       // the hub's address; empty: AppConfig::wsUrl()
  QString logPath;   // empty: <temp dir>/ws_debug.log
  WebSocketTiming timing;
};

class WebSocketService : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(const core::Json& frame)>;
  // Completes once the attempt has settled, with the status it left.
  using ConnectCall = core::Pending<ConnectionStatus, std::monostate>;

  explicit WebSocketService(WebSocketOptions options = {}, QObject* parent = nullptr);
  ~WebSocketService() override;

  ConnectionStatus status() const { return status_; }
  QString url() const { return url_; }
  QString logPath() const { return logPath_; }
  int reconnectAttempt() const { return strategy_.attempt(); }

  // Opens a channel. A call while an attempt is in flight joins it, one on
  // a healthy connected channel keeps it, and a stale channel left over (a
  // missed pong) is detached and aborted first.
  ConnectCall connect();
  // Sends a copy of frame, with "room" set when room is given. Text sent
  // before the handshake is done waits for it; without a channel it is lost.
  void send(const core::Json& frame, const std::optional<QString>& room = std::nullopt);
  // Joins the room once connected (again after every reconnect).
  void subscribe(const QString& room, Callback callback);
  // Forgets the room's callbacks; no frame is sent.
  void unsubscribe(const QString& room);
  void dispose();

  // One line "[H:M:S] message" appended to the debug log.
  void log(const QString& message) const;

 signals:
  void statusChanged(ConnectionStatus status);

 private:
  struct Attempt;

  void setState(ConnectionStatus status);
  void attach(QWebSocket* socket);
  void detach(QWebSocket* socket);
  void onOpened(QWebSocket* socket);
  void onSettled(QWebSocket* socket);
  void onSocketError(QWebSocket* socket, int error);
  void onSocketDisconnected(QWebSocket* socket);
  void failOpen(QWebSocket* socket);
  void markConnected();
  void handleError();
  void handleDisconnect(QWebSocket* socket);
  void scheduleReconnect();
  void finishAttempt();
  void startHeartbeat();
  void stopHeartbeat();
  void onHeartbeat();
  void handleData(const QString& text);
  void write(const QString& text);

  QString url_;
  QString logPath_;
  WebSocketTiming timing_;
  ConnectionStatus status_ = ConnectionStatus::disconnected;
  QWebSocket* channel_ = nullptr;
  // A channel the error path closed, whose end of stream is still to come.
  QWebSocket* closing_ = nullptr;
  bool channelOpened_ = false;
  // Text sent before the current channel's handshake finished.
  std::vector<QString> queued_;
  std::unique_ptr<Attempt> attempt_;
  std::vector<std::pair<QString, std::vector<Callback>>> subscribers_;
  QTimer* heartbeatTimer_;
  QTimer* pongTimeoutTimer_;
  QTimer* reconnectTimer_;
  bool pongReceived_ = true;
  ReconnectStrategy strategy_;
  bool disposed_ = false;
};

}  // namespace orbilune::app::services
