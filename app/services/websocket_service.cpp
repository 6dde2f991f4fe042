/*
 * Keeps one WebSocket channel to the hub open and hands the frames it receives to callbacks by
 * room. connect() opens a socket; once the handshake is done and the settle time has passed,
 * markConnected() joins the subscribed rooms and starts the heartbeat. A failed open, a lost
 * channel or a missed pong ends in scheduleReconnect(), whose timer calls connect() again after a
 * growing delay. The socket handlers compare the socket they were given with channel_, closing_ or
 * attempt_, so late signals of an older one change nothing. dispose() ends this for good.
 */
#include "app/services/websocket_service.h"

#include <QDateTime>
#include <QDir>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/core/app_config.h"

namespace orbilune::app::services {

namespace {

using core::Json;

// The debug log starts afresh once it has grown past this.
constexpr off_t kLogLimit = 5 * 1024 * 1024;
constexpr int kLoggedSendChars = 100;

// A member that must be a text when present; null counts as absent.
// False when it is of another kind.
bool readTextMember(const Json& frame, const char* key, std::optional<QString>& out) {
  auto it = frame.find(key);
  if (it == frame.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = QString::fromStdString(it->get<std::string>());
  return true;
}

QString orNull(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

// Decides the NOTIFY log line alone; a frame of another type can still reach the callbacks of its
// room.
bool isNotified(const QString& type) {
  static const QStringList kinds{"chat", "ai_reply", "message", "task", "collab_event"};
  return kinds.contains(type);
}

}  // namespace

QString statusText(ConnectionStatus status) {
  switch (status) {
    case ConnectionStatus::disconnected: return QStringLiteral("ConnectionStatus.disconnected");
    case ConnectionStatus::connecting: return QStringLiteral("ConnectionStatus.connecting");
    case ConnectionStatus::connected: return QStringLiteral("ConnectionStatus.connected");
    case ConnectionStatus::reconnecting: return QStringLiteral("ConnectionStatus.reconnecting");
  }
  return {};
}

// Counts the call first, then doubles: the first call gives 2 s, the fifth 32 s, the sixth and
// later ones 60 s.
std::chrono::seconds ReconnectStrategy::nextDelay() {
  ++attempt_;
  // 2^6 already passes the cap; a large count must not overflow the shift.
  const long long seconds = attempt_ >= 6 ? 60 : (1LL << attempt_);
  return std::chrono::seconds(std::clamp(seconds, 1LL, 60LL));
}

QString delayText(std::chrono::microseconds delay) {
  const long long total = delay.count();
  const long long hours = total / 3'600'000'000LL;
  const long long minutes = total / 60'000'000LL % 60;
  const long long seconds = total / 1'000'000LL % 60;
  const long long micros = total % 1'000'000LL;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%06lld", hours, minutes, seconds, micros);
  return QString::fromLatin1(buf);
}

// One run of connect(), from the new socket until finishAttempt(). Callers that come in meanwhile
// share its completer, so they get the same result.
struct WebSocketService::Attempt {
  QWebSocket* socket = nullptr;
  bool settled = false;  // the settle time has passed
  core::Completer<ConnectionStatus, std::monostate> done;
};

WebSocketService::WebSocketService(WebSocketOptions options, QObject* parent)
    : QObject(parent),
      url_(options.url.isEmpty() ? core::AppConfig::wsUrl() : options.url),
      logPath_(options.logPath.isEmpty() ? QDir::tempPath() + QStringLiteral("/ws_debug.log") : options.logPath),
      timing_(options.timing),
      heartbeatTimer_(new QTimer(this)),
      pongTimeoutTimer_(new QTimer(this)),
      reconnectTimer_(new QTimer(this)) {
  heartbeatTimer_->setInterval(timing_.heartbeat);
  QObject::connect(heartbeatTimer_, &QTimer::timeout, this, [this] { onHeartbeat(); });
  pongTimeoutTimer_->setSingleShot(true);
  pongTimeoutTimer_->setInterval(timing_.pongDeadline);
  QObject::connect(pongTimeoutTimer_, &QTimer::timeout, this, [this] {
    if (status_ == ConnectionStatus::connected && !pongReceived_) scheduleReconnect();
  });
  reconnectTimer_->setSingleShot(true);
  QObject::connect(reconnectTimer_, &QTimer::timeout, this, [this] {
    if (!disposed_) connect();
  });
}

WebSocketService::~WebSocketService() { dispose(); }

void WebSocketService::log(const QString& message) const {
  const QByteArray path = QFile::encodeName(logPath_);
  // A shared temp dir: never follow a planted link, never block on a FIFO,
  // and write only to a regular file of our own, readable by us alone.
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return;
  }
  if ((st.st_mode & 0077) != 0) (void)::fchmod(fd, 0600);
  // Emptied before the write, so the newest line survives and this write passes the limit by one
  // line at most.
  if (st.st_size > kLogLimit) (void)::ftruncate(fd, 0);
  const QTime now = QTime::currentTime();
  // The message goes in last, so a %1 inside it is not taken for a placeholder.
  const QByteArray line = QStringLiteral("[%1:%2:%3] %4\n")
                              .arg(now.hour())
                              .arg(now.minute())
                              .arg(now.second())
                              .arg(message)
                              .toUtf8();
  (void)!::write(fd, line.constData(), static_cast<size_t>(line.size()));
  ::close(fd);
}

void WebSocketService::setState(ConnectionStatus status) {
  if (status_ == status) return;
  status_ = status;
  emit statusChanged(status);
}

void WebSocketService::attach(QWebSocket* socket) {
  QObject::connect(socket, &QWebSocket::connected, this, [this, socket] { onOpened(socket); });
  QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketDisconnected(socket); });
  QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                   [this, socket](QAbstractSocket::SocketError e) { onSocketError(socket, e); });
  QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
    // Only the current channel delivers.
    if (socket == channel_) handleData(text);
  });
}

void WebSocketService::detach(QWebSocket* socket) {
  // The handlers are cut before abort(), so nothing the socket reports while it goes down runs the
  // disconnect path. Callers have already cleared the member that held it.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

WebSocketService::ConnectCall WebSocketService::connect() {
  if (disposed_) return ConnectCall::done(status_);
  // A second caller shares the attempt in flight.
  if (attempt_) return attempt_->done.pending();
  log(QStringLiteral("CONNECT called, state=") + statusText(status_));
  // A healthy channel stays; a stale one (a missed pong) is replaced below.
  if (status_ == ConnectionStatus::connected && channel_) return ConnectCall::done(status_);
  reconnectTimer_->stop();
  stopHeartbeat();
  // A channel still held (a missed pong) is cut off first, so only one
  // channel ever delivers and an old end of stream cannot clear its successor.
  if (channel_) detach(std::exchange(channel_, nullptr));
  if (closing_) detach(std::exchange(closing_, nullptr));
  queued_.clear();
  setState(ConnectionStatus::connecting);
  log(QStringLiteral("CONNECTING to ") + url_);

  // No origin: the hub refuses a foreign one.
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  attach(socket);
  channel_ = socket;
  channelOpened_ = false;
  attempt_ = std::make_unique<Attempt>();
  attempt_->socket = socket;
  // Taken before open(): a failure reported from within open() would finish the attempt and clear
  // attempt_.
  ConnectCall pending = attempt_->done.pending();
  // The socket is the context of both timers, so they go with it and cannot fire for a deleted
  // one.
  QTimer::singleShot(timing_.settle, socket, [this, socket] { onSettled(socket); });
  QTimer::singleShot(timing_.openDeadline, socket, [this, socket] {
    if (socket != channel_ || channelOpened_) return;
    log(QStringLiteral("CONNECT ERROR: the handshake did not finish in time"));
    handleError();
  });
  socket->open(QUrl(url_));
  return pending;
}

void WebSocketService::onOpened(QWebSocket* socket) {
  if (socket != channel_) return;
  channelOpened_ = true;
  // From here write() sends directly. The queued texts go out in the order they came, before
  // markConnected() adds the joins.
  for (const QString& text : std::exchange(queued_, {})) socket->sendTextMessage(text);
  // Connected needs both the handshake and the settle time, and whichever comes second calls
  // markConnected(). With a settle time of 200 ms, a handshake done after 50 ms waits for
  // onSettled(), while one done after 300 ms connects here.
  if (attempt_ && attempt_->socket == socket && attempt_->settled) markConnected();
}

void WebSocketService::onSettled(QWebSocket* socket) {
  if (!attempt_ || attempt_->socket != socket) return;
  attempt_->settled = true;
  if (socket == channel_ && channelOpened_) markConnected();
}

void WebSocketService::markConnected() {
  setState(ConnectionStatus::connected);
  log(QStringLiteral("CONNECTED state set"));
  strategy_.reset();
  startHeartbeat();
  // The hub forgets a client's rooms with its connection.
  for (const auto& [room, callbacks] : subscribers_) {
    Json join = Json::object();
    join["type"] = "join";
    join["room"] = room.toStdString();
    send(join);
  }
  finishAttempt();
}

void WebSocketService::finishAttempt() {
  if (!attempt_) return;
  // Moved out before completing, so a callback that calls connect() does not join the finished
  // attempt; a second call of this method finds nothing and returns.
  auto attempt = std::move(attempt_);
  attempt->done.complete(status_);
}

void WebSocketService::onSocketError(QWebSocket* socket, int error) {
  if (socket != channel_ || disposed_) return;
  if (!channelOpened_) return failOpen(socket);
  // A peer that closes an open channel is an end of stream, not a failure.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  log(QStringLiteral("STREAM ERROR: ") + socket->errorString());
  handleError();
}

void WebSocketService::failOpen(QWebSocket* socket) {
  // Qt reports a refused open as an error and an end of stream in either
  // order; both paths run once each, error first, so a failed attempt
  // always counts twice.
  socket->disconnect(this);
  log(QStringLiteral("STREAM ERROR: ") + socket->errorString());
  // handleError() moves the socket to closing_, and handleDisconnect() clears that and deletes it.
  // From a fresh count the first schedules 2 s and the second replaces it with 4 s, so the wait is
  // 4 s.
  handleError();
  log(QStringLiteral("STREAM DONE"));
  handleDisconnect(socket);
}

void WebSocketService::handleError() {
  if (disposed_) return;
  stopHeartbeat();
  if (channel_) {
    // Its own end of stream still runs the disconnect path.
    closing_ = std::exchange(channel_, nullptr);
    queued_.clear();
    // If the socket reports its end from within abort(), handleDisconnect() has run and cleared
    // closing_ by the next line, so closing_ must not be used after this.
    closing_->abort();
  }
  setState(ConnectionStatus::disconnected);
  scheduleReconnect();
  // Comes after scheduleReconnect(), so the waiting callers get reconnecting and not disconnected.
  finishAttempt();
}

void WebSocketService::onSocketDisconnected(QWebSocket* socket) {
  // The socket in closing_ still counts, since handleError() gave it up before its end was seen;
  // another one has been replaced.
  if (disposed_ || (socket != channel_ && socket != closing_)) return;
  if (socket == channel_ && !channelOpened_) return failOpen(socket);
  log(QStringLiteral("STREAM DONE"));
  handleDisconnect(socket);
}

void WebSocketService::handleDisconnect(QWebSocket* socket) {
  if (disposed_) return;
  stopHeartbeat();
  if (channel_ == socket) {
    channel_ = nullptr;
    queued_.clear();
  }
  if (closing_ == socket) closing_ = nullptr;
  socket->disconnect(this);
  socket->deleteLater();
  setState(ConnectionStatus::disconnected);
  scheduleReconnect();
  finishAttempt();
}

// The last call wins: a running timer is stopped and started with the new delay, while the attempt
// count keeps both steps. channel_ is left as it is, so after a missed pong the old channel stays
// until connect() cuts it off.
void WebSocketService::scheduleReconnect() {
  if (disposed_) return;
  reconnectTimer_->stop();
  setState(ConnectionStatus::reconnecting);
  const std::chrono::seconds delay = strategy_.nextDelay();
  log(QStringLiteral("_scheduleReconnect in ") + delayText(delay) + QStringLiteral(", attempt=") +
      QString::number(strategy_.attempt()));
  reconnectTimer_->start(timing_.reconnectUnit * delay.count());
}

void WebSocketService::startHeartbeat() {
  stopHeartbeat();
  // No ping has been sent yet. With false here the first tick would take that for a silence and
  // reconnect without having asked.
  pongReceived_ = true;
  heartbeatTimer_->start();
}

void WebSocketService::stopHeartbeat() {
  heartbeatTimer_->stop();
  pongTimeoutTimer_->stop();
}

// Sends a ping on one tick and looks on the next whether a pong came back. With a deadline shorter
// than the interval the timer finds the silence first; the status is then reconnecting, and
// further ticks return at the first check until connect() stops them.
void WebSocketService::onHeartbeat() {
  if (status_ != ConnectionStatus::connected) return;
  if (!pongReceived_) {
    pongTimeoutTimer_->stop();  // one reconnect for one silence
    scheduleReconnect();
    return;
  }
  pongReceived_ = false;
  Json ping = Json::object();
  ping["type"] = "ping";
  ping["timestamp"] = QDateTime::currentMSecsSinceEpoch();
  send(ping);
  pongTimeoutTimer_->start();
}

void WebSocketService::send(const Json& frame, const std::optional<QString>& room) {
  // With no channel the frame is dropped, not queued; text is kept for later while a handshake is
  // under way.
  if (!channel_) {
    log(QStringLiteral("SEND FAILED: channel is null"));
    return;
  }
  Json copy = frame.is_object() ? frame : Json::object();
  if (room) copy["room"] = room->toStdString();
  QString text;
  try {
    // dump() throws on text that is not valid UTF-8; the frame is then logged as an error and
    // dropped.
    text = QString::fromStdString(copy.dump());
  } catch (const std::exception& e) {
    log(QStringLiteral("SEND ERROR: ") + QString::fromUtf8(e.what()));
    return;
  }
  const QString shown = text.size() > kLoggedSendChars ? text.left(kLoggedSendChars) + QStringLiteral("...") : text;
  log(QStringLiteral("SEND to room=") + orNull(room) + QStringLiteral(": ") + shown);
  write(text);
  // Also logged for a text that has just been queued for the handshake.
  log(QStringLiteral("SEND OK"));
}

void WebSocketService::write(const QString& text) {
  // QWebSocket drops text written before the handshake; it waits here.
  if (!channelOpened_) {
    queued_.push_back(text);
    return;
  }
  channel_->sendTextMessage(text);
}

void WebSocketService::subscribe(const QString& room, Callback callback) {
  auto it = std::find_if(subscribers_.begin(), subscribers_.end(), [&](const auto& s) { return s.first == room; });
  if (it == subscribers_.end()) {
    subscribers_.emplace_back(room, std::vector<Callback>{});
    it = std::prev(subscribers_.end());
  }
  it->second.push_back(std::move(callback));
  // Sent on a repeated subscription to the same room too. When not connected, the join is left to
  // markConnected().
  if (status_ == ConnectionStatus::connected) {
    Json join = Json::object();
    join["type"] = "join";
    join["room"] = room.toStdString();
    send(join);
  }
}

void WebSocketService::unsubscribe(const QString& room) {
  // Takes out the room's callbacks together and sends nothing to the hub. Frames that still come
  // for the room are logged and end in handleData().
  std::erase_if(subscribers_, [&](const auto& s) { return s.first == room; });
}

void WebSocketService::handleData(const QString& text) {
  const Json frame = Json::parse(text.toStdString(), nullptr, false);
  if (frame.is_discarded() || !frame.is_object()) return;
  std::optional<QString> type, room, content, id;
  if (!readTextMember(frame, "type", type) || !readTextMember(frame, "room", room) ||
      !readTextMember(frame, "content", content)) {
    return;
  }
  log(QStringLiteral("RECV type=") + orNull(type) + QStringLiteral(" room=") + orNull(room) +
      QStringLiteral(" contentLen=") + QString::number(content ? content->size() : 0));
  if (type == QStringLiteral("pong")) {
    log(QStringLiteral("PONG received"));
    // The deadline timer runs on; it finds the flag set and does nothing.
    pongReceived_ = true;
    return;
  }
  // Checked after the RECV line and the pong, so a frame with a numeric id is logged but not
  // delivered, and a pong's id is not looked at.
  if (!readTextMember(frame, "id", id)) return;
  if (type && isNotified(*type)) log(QStringLiteral("NOTIFY room=") + orNull(room) + QStringLiteral(" type=") + *type);
  if (!room) return;
  auto it = std::find_if(subscribers_.begin(), subscribers_.end(), [&](const auto& s) { return s.first == *room; });
  if (it == subscribers_.end()) return;
  // A callback may subscribe or unsubscribe while this runs.
  const std::vector<Callback> callbacks = it->second;
  for (const Callback& callback : callbacks) {
    try {
      callback(frame);
    } catch (...) {
      break;  // the later callbacks miss this frame; nothing goes further
    }
  }
}

void WebSocketService::dispose() {
  if (disposed_) return;
  // Set first, so that connect(), scheduleReconnect() and handleError() return at once from here
  // on.
  disposed_ = true;
  heartbeatTimer_->stop();
  pongTimeoutTimer_->stop();
  reconnectTimer_->stop();
  if (channel_) detach(std::exchange(channel_, nullptr));
  if (closing_) detach(std::exchange(closing_, nullptr));
  queued_.clear();
  subscribers_.clear();
  // The status is not changed, so callers waiting on an unfinished attempt get the one it had,
  // such as connecting, instead of waiting for ever.
  finishAttempt();
}

}  // namespace orbilune::app::services
