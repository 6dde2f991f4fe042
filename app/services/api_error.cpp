#include "app/services/api_error.h"

namespace orbilune::app::services {

QString ApiError::text() const {
  const QString status = QStringLiteral("HTTP %1 %2").arg(this->status).arg(reasonPhrase).trimmed();
  switch (kind) {
    case Kind::ConnectionFailure:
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
