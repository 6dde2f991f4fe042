#pragma once
// A refusal: a request turned down for a reason the caller can act on (a
// bad body, an unknown id, no session, a service that is not there), not a
// fault of the server. Services return it with the text the caller reads;
// the routes' answerErrors (internal/handler/answer.h) writes it once, with
// its kind's status and in the body form its route always answered with.
//
//   static const platform::Error kMissing = errors::notFound("trend item not found");
//   return platform::fail(kMissing);   // 404 {"error":"trend item not found"}

#include <chrono>
#include <cstdint>
#include <string>

#include "pkg/platform/error.h"

namespace orbilune::errors {

enum class RefusalKind : std::uint8_t {
  BadInput,         // 400
  Unauthenticated,  // 401
  Forbidden,        // 403
  NotFound,         // 404
  Conflict,         // 409
  Throttled,        // 429, with Retry-After
  ServerFault,      // 500: a call that failed, answered with its text
  UpstreamFailure,  // 502: an outside service failed or answered nonsense
  Unavailable,      // 503: not set up here, or no model to call
  PassedThrough,    // the status an outside service answered with, passed on
};

// {"error": text} (most routes) or {"message": text} (the access checks,
// as the router's own answers are).
enum class RefusalBody : std::uint8_t { Error, Message };

// Whether <, > and & in the text are written as \u003c, \u003e, \u0026, as
// the routes that always answered so still do.
enum class RefusalEscaping : std::uint8_t { Plain, Html };

struct Refusal {
  RefusalKind kind = RefusalKind::ServerFault;
  std::string text;
  RefusalBody body = RefusalBody::Error;
  RefusalEscaping escaping = RefusalEscaping::Plain;
  int passedStatus = 0;                // PassedThrough: the outside service's status
  std::chrono::seconds retryAfter{0};  // Throttled: how long until a try may pass

  // The HTTP status the refusal is answered with.
  int status() const;
};

// An error whose text is r.text and whose payload is r, found with
// refusalOf() anywhere in a chain that wraps it.
platform::Error refused(Refusal r);

platform::Error badInput(std::string text, RefusalEscaping escaping = RefusalEscaping::Plain);
platform::Error unauthenticated(std::string text, RefusalBody body = RefusalBody::Error);
platform::Error forbidden(std::string text, RefusalBody body = RefusalBody::Error);
platform::Error notFound(std::string text, RefusalEscaping escaping = RefusalEscaping::Plain);
platform::Error conflict(std::string text);
platform::Error throttled(std::string text, std::chrono::seconds retryAfter);
platform::Error serverFault(std::string text, RefusalEscaping escaping = RefusalEscaping::Plain);
platform::Error upstreamFailure(std::string text);
platform::Error unavailable(std::string text);
// status is the outside service's, 400 to 599.
platform::Error passedThrough(int status, std::string text);

// The first refusal in err's chain, or nullptr.
const Refusal* refusalOf(const platform::Error& err);

// The kind a status is answered for (400 BadInput, 404 NotFound, ...); a
// status of no kind of its own is PassedThrough.
RefusalKind kindOfStatus(int status);

}  // namespace orbilune::errors
