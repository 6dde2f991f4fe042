/*
 * Makes typed errors that carry a Refusal and maps between refusal kinds and HTTP statuses. The
 * named helpers fill in a Refusal and pass it to refused(), which wraps it as a payload;
 * refusalOf() later finds it in an error chain, and status() gives the number to answer with.
 */
#include "internal/errors/refusal.h"

#include <utility>

namespace orbilune::errors {

// The switch has no default, so a compiler that checks enum switches can report a kind added
// without a status. The final 500 is reached only by a value outside the enumerators.
int Refusal::status() const {
  switch (kind) {
    case RefusalKind::BadInput: return 400;
    case RefusalKind::Unauthenticated: return 401;
    case RefusalKind::Forbidden: return 403;
    case RefusalKind::NotFound: return 404;
    case RefusalKind::Conflict: return 409;
    case RefusalKind::Throttled: return 429;
    case RefusalKind::ServerFault: return 500;
    case RefusalKind::UpstreamFailure: return 502;
    case RefusalKind::Unavailable: return 503;
    // Returned unchecked, so a Refusal built by hand with this kind must set passedStatus, or it
    // yields the default 0.
    case RefusalKind::PassedThrough: return passedStatus;
  }
  return 500;
}

platform::Error refused(Refusal r) {
  // A copy, since r keeps its own text: the error's message and the payload's text stay equal
  // after the move.
  std::string text = r.text;
  return platform::Error::typed(std::move(r), std::move(text));
}

// Fields a helper does not name keep the defaults of Refusal; here that means the {"error": text}
// body.
platform::Error badInput(std::string text, RefusalEscaping escaping) {
  return refused({.kind = RefusalKind::BadInput, .text = std::move(text), .escaping = escaping});
}
platform::Error unauthenticated(std::string text, RefusalBody body) {
  return refused({.kind = RefusalKind::Unauthenticated, .text = std::move(text), .body = body});
}
platform::Error forbidden(std::string text, RefusalBody body) {
  return refused({.kind = RefusalKind::Forbidden, .text = std::move(text), .body = body});
}
platform::Error notFound(std::string text, RefusalEscaping escaping) {
  return refused({.kind = RefusalKind::NotFound, .text = std::move(text), .escaping = escaping});
}
platform::Error conflict(std::string text) { return refused({.kind = RefusalKind::Conflict, .text = std::move(text)}); }
platform::Error throttled(std::string text, std::chrono::seconds retryAfter) {
  return refused({.kind = RefusalKind::Throttled, .text = std::move(text), .retryAfter = retryAfter});
}
platform::Error serverFault(std::string text, RefusalEscaping escaping) {
  return refused({.kind = RefusalKind::ServerFault, .text = std::move(text), .escaping = escaping});
}
platform::Error upstreamFailure(std::string text) {
  return refused({.kind = RefusalKind::UpstreamFailure, .text = std::move(text)});
}
platform::Error unavailable(std::string text) {
  return refused({.kind = RefusalKind::Unavailable, .text = std::move(text)});
}
// The kind stays PassedThrough even for a status with a kind of its own: passedThrough(404, ...)
// answers 404 but is not a NotFound.
platform::Error passedThrough(int status, std::string text) {
  return refused({.kind = RefusalKind::PassedThrough, .text = std::move(text), .passedStatus = status});
}

const Refusal* refusalOf(const platform::Error& err) { return platform::as<Refusal>(err); }

// The inverse of Refusal::status() for the nine fixed kinds. For another status, such as 422, the
// result does not hold the number, so the caller has to keep it in passedStatus.
RefusalKind kindOfStatus(int status) {
  switch (status) {
    case 400: return RefusalKind::BadInput;
    case 401: return RefusalKind::Unauthenticated;
    case 403: return RefusalKind::Forbidden;
    case 404: return RefusalKind::NotFound;
    case 409: return RefusalKind::Conflict;
    case 429: return RefusalKind::Throttled;
    case 500: return RefusalKind::ServerFault;
    case 502: return RefusalKind::UpstreamFailure;
    case 503: return RefusalKind::Unavailable;
    default: return RefusalKind::PassedThrough;
  }
}

}  // namespace orbilune::errors
