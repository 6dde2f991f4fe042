#pragma once
// Some tools answer a result map and an error value at once (a partial
// result beside its failure). The error then carries the map as its payload, where
// dispatch finds it with platform::as<ResultWithError>(err).

#include <string>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skills {

struct ResultWithError {
  platform::Value result;
};

inline platform::Error errorWithResult(platform::Value result, std::string message) {
  return platform::Error::typed(ResultWithError{std::move(result)}, std::move(message));
}

// The {success: false, error: message} map most tools answer a refusal with.
inline platform::Value failureResult(std::string message) {
  return platform::Value(platform::Value::Map{{"success", false}, {"error", std::move(message)}});
}

}  // namespace orbilune::service::skills
