#pragma once
// Bearer session tokens: 32 secure random bytes as 64 lower-case hex
// digits, handed to the client once; only their SHA-256 hex is stored.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/platform/crypto.h"
#include "pkg/platform/error.h"

namespace orbilune::service::workspace::access {

struct SessionToken {
  std::string token;  // for the client, never stored or logged
  std::string hash;   // hashSessionToken(token), what auth_sessions keeps
};

// A new token and its hash; a failing random source fails it.
platform::Result<SessionToken> newSessionToken(const platform::RandomSource& random = platform::secureRandomSource());

// The 64-digit lower-case hex SHA-256 of the token's text.
std::string hashSessionToken(std::string_view token);

// The token an Authorization header carries: it counts only when it starts
// with exactly "Bearer " (capital B, one blank), and the token is the rest
// with surrounding white space removed. Empty for no token.
std::string bearerToken(std::optional<std::string_view> authorization);

}  // namespace orbilune::service::workspace::access
