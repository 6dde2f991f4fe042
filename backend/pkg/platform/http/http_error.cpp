/*
 * Builds typed errors that carry an HTTP status, and the JSON body that reports a message to the
 * client.
 */
#include "pkg/platform/http/http_error.h"

#include "pkg/platform/json_escape.h"

namespace orbilune::platform::http {

Error httpError(int status, std::string message) {
  // Copied before message is moved into the payload, because the error's own text needs it too.
  std::string text = message;
  return Error::typed(HTTPError{status, std::move(message)}, std::move(text));
}

const Error& ErrNotFound() {
  // Built once on first use and shared, so the returned reference stays valid between calls.
  static const Error e = httpError(404, "Not Found");
  return e;
}

const Error& ErrMethodNotAllowed() {
  static const Error e = httpError(405, "Method Not Allowed");
  return e;
}

const Error& ErrRequestEntityTooLarge() {
  static const Error e = httpError(413, "Request Entity Too Large");
  return e;
}

std::string messageJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  out += "{\"message\":";
  appendJsonString(out, text);
  out += '}';
  return out;
}

}  // namespace orbilune::platform::http
