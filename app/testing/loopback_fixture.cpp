/*
 * Cuts the byte stream of each accepted socket into whole requests and answers them from the event
 * loop. Unfinished bytes wait in a property of their own socket, so connections don't mix. A
 * complete request is recorded first, then the script, or the fixed reply when there is none,
 * decides what is written back.
 */
#include "app/testing/loopback_fixture.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orbilune::app::testing {

std::optional<QByteArray> RawRequest::header(const QByteArray& name) const {
  const qsizetype end = bytes.indexOf("\r\n\r\n");
  const QList<QByteArray> lines = bytes.left(end).split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).compare(name, Qt::CaseInsensitive) != 0) continue;
    QByteArray value = line.mid(colon + 1);
    if (value.startsWith(' ')) value.remove(0, 1);
    return value;
  }
  return std::nullopt;
}

LoopbackFixture::LoopbackFixture() : server_(new QTcpServer(this)) {
  // Port 0 lets the system pick a free port, which port() then reports.
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = server_->nextPendingConnection()) {
      s->setParent(this);
      s->setProperty("buffer", QByteArray());
      connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
    }
  });
}

LoopbackFixture::~LoopbackFixture() = default;

quint16 LoopbackFixture::port() const { return server_->serverPort(); }
QString LoopbackFixture::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void LoopbackFixture::onReadable(QTcpSocket* s) {
  QByteArray buf = s->property("buffer").toByteArray() + s->readAll();
  for (;;) {
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0) break;
    RawRequest r;
    r.bytes = buf.left(headEnd + 4);
    const qsizetype length = r.header("Content-Length").value_or("0").trimmed().toLongLong();
    // With headEnd at 76 and a Content-Length of 5 the request needs 85 bytes; at 83 it stays in
    // the buffer until the next readyRead. No Content-Length counts as an empty body.
    if (buf.size() < headEnd + 4 + length) break;
    r.body = buf.mid(headEnd + 4, length);
    r.bytes += r.body;
    buf.remove(0, headEnd + 4 + length);
    const QList<QByteArray> first = r.bytes.left(r.bytes.indexOf("\r\n")).split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    // Recorded before the script runs, so a script that counts requests() finds the current one
    // included.
    requests_.push_back(r);

    const ScriptedReply reply = script_ ? script_(requests_.back()) : next_;
    if (reply.mode == ScriptedReply::Mode::Silent) continue;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n" +
                      "Content-Type: " + reply.contentType + "\r\n";
    if (reply.mode == ScriptedReply::Mode::HeadersOnly) {
      // Promises a body that never comes.
      s->write(head + "Content-Length: " + QByteArray::number(reply.body.size() + 100) + "\r\n\r\n");
      continue;
    }
    const QByteArray answer = head + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
    if (reply.delay.count() > 0) {
      // The socket is the timer's context, so a socket destroyed during the delay cancels the
      // write.
      QTimer::singleShot(reply.delay, s, [s, answer] { s->write(answer); });
      continue;
    }
    s->write(answer);
  }
  s->setProperty("buffer", buf);
}

}  // namespace orbilune::app::testing
