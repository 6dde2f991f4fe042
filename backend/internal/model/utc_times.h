#pragma once
// Workspace records are shown in UTC, as they were stamped: a row read back
// holds its times in the server's local zone (DateTime::Scan), so their
// repositories pass what they read through inUTC.

#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "internal/model/datetime.h"
#include "pkg/platform/error.h"

namespace orbilune::model {

// rec with every DateTime member (and every set optional one) in UTC.
template <class T>
T inUTC(T rec) {
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          auto& v = rec.*(fd.member);
          using M = std::remove_cvref_t<decltype(v)>;
          if constexpr (std::is_same_v<M, DateTime>) {
            v = v.utc();
          } else if constexpr (std::is_same_v<M, std::optional<DateTime>>) {
            if (v) *v = v->utc();
          }
        };
        (one(f), ...);
      },
      T::fields());
  return rec;
}

template <class T>
std::vector<T> inUTC(std::vector<T> recs) {
  for (T& r : recs) r = inUTC(std::move(r));
  return recs;
}

// A repository's lookup, its record (when there is one) in UTC.
template <class T>
platform::Result<std::optional<T>> inUTC(platform::Result<std::optional<T>> found) {
  if (found && *found) **found = inUTC(std::move(**found));
  return found;
}

}  // namespace orbilune::model
