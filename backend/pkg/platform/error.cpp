/*
 * Builds errors as immutable nodes linked to their cause, and searches such a chain. is() tests
 * err itself first, then each cause in turn, until the predicate accepts one or the chain ends.
 */
#include "pkg/platform/error.h"

namespace orbilune::platform {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr, {}})) {}

Error::Error(std::string message, Error cause)
    : node_(std::make_shared<const Node>(Node{std::move(message), std::move(cause.node_), {}})) {}

std::optional<Error> Error::cause() const {
  if (!node_->cause) return std::nullopt;
  return Error(node_->cause);
}

bool is(const Error& err, const std::function<bool(const Error&)>& pred) {
  std::optional<Error> cur = err;
  while (cur) {
    if (pred(*cur)) return true;
    cur = cur->cause();
  }
  return false;
}

bool is(const Error& err, const Error& target) {
  return is(err, [&](const Error& e) { return e.sameAs(target); });
}

}  // namespace orbilune::platform
