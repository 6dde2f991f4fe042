/*
 * Pairs each errno with two views: a text for people and an OsError payload for code. The
 * predicates test only the payload's code, so rewording a message cannot change their answer.
 */
#include "pkg/platform/os_error.h"

#include <cctype>
#include <cerrno>
#include <system_error>

namespace orbilune::platform {

std::string errnoReason(int err) {
  // generic_category() reads strerror_r, so this is safe on any thread.
  std::string text = std::generic_category().message(err);
  // tolower is defined only for unsigned char values and EOF, so a byte above 127 must not reach
  // it as a negative char.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error osError(std::string_view op, std::string_view path, int err) {
  std::string text;
  text.reserve(op.size() + path.size() + 32);
  text.append(op).append(" ").append(path).append(": ").append(errnoReason(err));
  return Error::typed(OsError{std::string(op), std::string(path), err}, std::move(text));
}

std::string reasonWithoutPath(const Error& err) {
  if (const auto* e = as<OsError>(err)) return errnoReason(e->code);
  return err.message();
}

bool isNotExist(const Error& err) {
  const auto* e = as<OsError>(err);
  return e && e->code == ENOENT;
}

bool isExist(const Error& err) {
  const auto* e = as<OsError>(err);
  return e && e->code == EEXIST;
}

}  // namespace orbilune::platform
