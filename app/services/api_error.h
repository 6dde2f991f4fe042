#pragma once
// A failed call of ApiService: what went wrong and, when the server
// answered, its status and decoded body.

#include <QString>

#include "app/core/json.h"

namespace orbilune::app::services {

struct ApiError {
  enum class Kind {
    ConnectionFailure,  // no connection, or it broke off
    ConnectTimeout,     // no reply headers within the time-out
    ReceiveTimeout,     // headers came, the rest of the reply did not
    BadReply,           // a status outside 200..299
    UnreadableBody,     // a 2xx reply that says it is JSON and is not
    FileError,          // an upload whose file cannot be read; nothing sent
  };

  Kind kind = Kind::ConnectionFailure;
  int status = 0;          // 0 without a reply
  QString reasonPhrase;    // e.g. "Unauthorized"
  core::Json body;         // the decoded body; a body that is not JSON as a JSON string
  QString detail;          // the network or file-system error

  bool hasReply() const { return status != 0; }
  // Names the status code and reason phrase when there was a reply
  // ("HTTP 401 Unauthorized"), which callers match on.
  QString text() const;
};

}  // namespace orbilune::app::services
