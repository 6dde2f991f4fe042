#pragma once
// A tiny HTTP server on a loopback port for the client's tests. It keeps
// every request as the raw bytes that arrived and answers with the reply
// scripted for it: a status and a body (at once or held back), or silence (before or after the
// headers) to make the client time out.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace orbilune::app::testing {

struct RawRequest {
  QByteArray bytes;  // request line, headers and body, as received
  QByteArray method;
  QByteArray target;
  QByteArray body;

  // The value of the first header called name, exactly as sent (after the
  // colon and one space); none when absent.
  std::optional<QByteArray> header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const { return header(name).has_value(); }
};

struct ScriptedReply {
  enum class Mode { Answer, Silent, HeadersOnly };
  Mode mode = Mode::Answer;
  int status = 200;
  QByteArray reason = "OK";
  QByteArray body = "{}";
  QByteArray contentType = "application/json; charset=utf-8";
  // An answer held back this long after the request came (a slow server).
  std::chrono::milliseconds delay{0};
};

class LoopbackFixture : public QObject {
  Q_OBJECT
 public:
  LoopbackFixture();
  ~LoopbackFixture() override;

  QString baseUrl() const;
  quint16 port() const;

  // The reply for each later request, until changed.
  void reply(ScriptedReply r) { next_ = std::move(r); }
  void reply(int status, QByteArray reason, QByteArray body) { next_ = {ScriptedReply::Mode::Answer, status, reason, body}; }
  // Each later request's reply from the request itself (by its target, or
  // by how many came before), in place of the fixed one.
  void replyWith(std::function<ScriptedReply(const RawRequest&)> script) { script_ = std::move(script); }

  const std::vector<RawRequest>& requests() const { return requests_; }

 private:
  void onReadable(QTcpSocket* socket);

  QTcpServer* server_;
  ScriptedReply next_;
  std::function<ScriptedReply(const RawRequest&)> script_;
  std::vector<RawRequest> requests_;
};

}  // namespace orbilune::app::testing
