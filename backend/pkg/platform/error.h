#pragma once
// Error values: an immutable message with an optional cause chain, plus an
// optional typed payload so callers can find e.g. an APIError anywhere in the
// chain. Result<T> is the return type across every layer boundary.

#include <any>
#include <optional>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace orbilune::platform {

class Error {
 public:
  // A plain error with this text and no cause.
  explicit Error(std::string message);
  // An error whose text is `message` and which keeps `cause` for is/as.
  Error(std::string message, Error cause);

  // An error carrying a typed value, found later with as<T>().
  template <class T>
  static Error typed(T value, std::string message) {
    Error e(std::move(message));
    e.node_ = std::make_shared<const Node>(Node{e.node_->message, nullptr, std::any(std::move(value))});
    return e;
  }
  template <class T>
  static Error typed(T value, std::string message, Error cause) {
    Error e(std::move(message));
    e.node_ = std::make_shared<const Node>(Node{e.node_->message, cause.node_, std::any(std::move(value))});
    return e;
  }

  const std::string& message() const noexcept { return node_->message; }
  const char* what() const noexcept { return node_->message.c_str(); }
  // The wrapped error, if any.
  std::optional<Error> cause() const;

  // Identity: two copies of one error value compare equal; two errors with
  // the same text made separately do not (sentinel semantics).
  bool sameAs(const Error& other) const noexcept { return node_ == other.node_; }

  // The typed payload of this node only.
  template <class T>
  const T* payload() const noexcept {
    return std::any_cast<T>(&node_->payload);
  }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
    std::any payload;
  };
  explicit Error(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
  std::shared_ptr<const Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}

// Walks err and its causes; true when pred holds for one of them.
bool is(const Error& err, const std::function<bool(const Error&)>& pred);
// True when target (by identity) is err or one of its causes.
bool is(const Error& err, const Error& target);

// The first payload of type T in the chain, or nullptr.
template <class T>
const T* as(const Error& err) {
  std::optional<Error> cur = err;
  while (cur) {
    if (const T* p = cur->payload<T>()) return p;
    cur = cur->cause();
  }
  return nullptr;
}

}  // namespace orbilune::platform
