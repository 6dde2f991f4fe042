/*
 * Picks the text for a failed call: the SaaSError overload unwraps a request failure and hands it
 * to the ApiError one, which looks into the reply body only for a BadReply.
 */
#include "app/services/http_failure_message.h"

namespace orbilune::app::services {

namespace {
// Empty for a missing, non-string or blank value, so the caller's loop moves on to the next key.
QString bodyText(const core::Json& body, const char* key) {
  if (!body.is_object()) return {};
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>()).trimmed();
}
}  // namespace

QString httpFailureMessage(const ApiError& error) {
  if (error.kind == ApiError::Kind::BadReply) {
    for (const char* key : {"error", "message"}) {
      if (QString text = bodyText(error.body, key); !text.isEmpty()) return text;
    }
  }
  return error.text();
}

QString httpFailureMessage(const SaaSError& error) {
  return error.kind == SaaSError::Kind::Request ? httpFailureMessage(error.request) : error.message;
}

}  // namespace orbilune::app::services
