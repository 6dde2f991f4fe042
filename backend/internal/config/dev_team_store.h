#pragma once
// The one dev-team list of the running server, shared by the dev-team
// service and every handler that reads or changes teams. Its lock is the
// only lock over the list: all users go through withRead/withWrite, and the
// references into the list that DevTeamsConfig hands out must not outlive
// the callback, so a callback returns values, never references or pointers.

#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "internal/config/dev_teams.h"

namespace orbilune::config {

class DevTeamStore {
 public:
  DevTeamStore() = default;
  explicit DevTeamStore(DevTeamsConfig teams) : teams_(std::move(teams)) {}
  DevTeamStore(const DevTeamStore&) = delete;
  DevTeamStore& operator=(const DevTeamStore&) = delete;

  // Runs f(const DevTeamsConfig&) under the shared lock and returns its
  // result. f must not call back into the store: the lock is not reentrant.
  template <class F>
  auto withRead(F&& f) const {
    using R = std::invoke_result_t<F, const DevTeamsConfig&>;
    static_assert(!std::is_reference_v<R> && !std::is_pointer_v<R>,
                  "return a copy: a reference into the list outlives the lock");
    std::shared_lock lock(mu_);
    return std::forward<F>(f)(std::as_const(teams_));
  }

  // Runs f(DevTeamsConfig&) under the exclusive lock and returns its result.
  template <class F>
  auto withWrite(F&& f) {
    using R = std::invoke_result_t<F, DevTeamsConfig&>;
    static_assert(!std::is_reference_v<R> && !std::is_pointer_v<R>,
                  "return a copy: a reference into the list outlives the lock");
    std::unique_lock lock(mu_);
    return std::forward<F>(f)(teams_);
  }

  // A copy of the whole list.
  DevTeamsConfig snapshot() const {
    return withRead([](const DevTeamsConfig& t) { return t; });
  }

  std::size_t size() const {
    return withRead([](const DevTeamsConfig& t) { return t.Teams.size(); });
  }

 private:
  mutable std::shared_mutex mu_;  // guards teams_
  DevTeamsConfig teams_;
};

}  // namespace orbilune::config
