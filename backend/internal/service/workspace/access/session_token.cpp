/*
 * Turns random bytes into a session token with its hash, and takes a token back out of an
 * Authorization header; hashing the extracted text again gives the value to match against a stored
 * hash.
 */
#include "internal/service/workspace/access/session_token.h"

#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::access {

namespace {
constexpr std::size_t kTokenBytes = 32;
constexpr std::string_view kBearer = "Bearer ";
}  // namespace

platform::Result<SessionToken> newSessionToken(const platform::RandomSource& random) {
  auto token = platform::randomHex(kTokenBytes, random);
  if (!token) return platform::fail(token.error());
  // The hash is taken before the token is moved into the result.
  std::string hash = hashSessionToken(*token);
  return SessionToken{.token = std::move(*token), .hash = std::move(hash)};
}

std::string hashSessionToken(std::string_view token) { return platform::sha256Hex(token); }

std::string bearerToken(std::optional<std::string_view> authorization) {
  if (!authorization || !authorization->starts_with(kBearer)) return {};
  return std::string(platform::trimSpace(authorization->substr(kBearer.size())));
}

}  // namespace orbilune::service::workspace::access
