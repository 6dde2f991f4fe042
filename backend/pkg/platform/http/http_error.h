#pragma once
// The router's HTTP error: a status and the text the client sees. It rides on
// platform::Error as a typed payload, so as<HTTPError>() finds it anywhere in
// a cause chain (a handler may wrap the body reader's 413).

#include <string>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {

struct HTTPError {
  int status;
  std::string message;
};

Error httpError(int status, std::string message);

// Shared values for the replies the router gives on its own.
const Error& ErrNotFound();               // 404 "Not Found"
const Error& ErrMethodNotAllowed();       // 405 "Method Not Allowed"
const Error& ErrRequestEntityTooLarge();  // 413 "Request Entity Too Large"

// {"message": text} with text escaped as a JSON string.
std::string messageJson(std::string_view text);

}  // namespace orbilune::platform::http
