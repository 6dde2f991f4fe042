/*
 * Renders a failed call as one line of text. The status part is built first, from the server's
 * reason phrase or a standard one, and the kind of failure then decides whether that part, the
 * low-level detail or both appear. Connection failures and receive time-outs have two wordings,
 * depending on whether a status had arrived.
 */
#include "app/services/api_error.h"

namespace orbilune::app::services {

namespace {

// For a reply that carried no reason phrase of its own.
QString standardReason(int status) {
  switch (status) {
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 204: return QStringLiteral("No Content");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 402: return QStringLiteral("Payment Required");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 409: return QStringLiteral("Conflict");
    case 413: return QStringLiteral("Payload Too Large");
    case 422: return QStringLiteral("Unprocessable Entity");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    // An unlisted code gives an empty reason, which text() copes with by trimming.
    default: return {};
  }
}

}  // namespace

QString ApiError::text() const {
  const QString reason = reasonPhrase.isEmpty() ? standardReason(this->status) : reasonPhrase;
  // Trimming removes the gap left by an empty reason: 418 without a phrase gives "HTTP 418", not
  // "HTTP 418 " with a trailing space.
  const QString status = QStringLiteral("HTTP %1 %2").arg(this->status).arg(reason).trimmed();
  switch (kind) {
    case Kind::ConnectionFailure:
      // Passing both texts to one arg call fills them in a single pass, so a "%1" or "%2" inside
      // status or detail is not replaced again.
      return hasReply() ? QStringLiteral("connection failure after %1: %2").arg(status, detail)
                        : QStringLiteral("connection failure: %1").arg(detail);
    case Kind::ConnectTimeout: return QStringLiteral("connect time-out: %1").arg(detail);
    case Kind::ReceiveTimeout:
      return hasReply() ? QStringLiteral("receive time-out after %1: %2").arg(status, detail)
                        : QStringLiteral("receive time-out: %1").arg(detail);
    case Kind::BadReply: return QStringLiteral("bad reply: %1").arg(status);
    case Kind::UnreadableBody: return QStringLiteral("bad reply: %1, body is not JSON: %2").arg(status, detail);
    case Kind::FileError: return QStringLiteral("upload: %1").arg(detail);
  }
  return status;
}

}  // namespace orbilune::app::services
