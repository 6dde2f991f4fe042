#pragma once
// The locations a router has shown, newest last, so a page can offer a way
// back without the router knowing the app's paths: the caller's rule says
// which earlier locations are worth going back to.

#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include "app/core/route_engine.h"

namespace orbilune::app::core {

// Whether an earlier location (as it was matched: name, route, params)
// is one to go back to. An empty rule accepts every location.
using LocationAccept = std::function<bool(const RouteState&)>;

class LocationHistory {
 public:
  // Old enough entries are dropped: going back is a step or two, and the
  // router lives as long as a sign-in.
  static constexpr std::size_t kLimit = 64;

  void record(const RouteState& shown);

  // The newest location, other than current, that accept takes.
  std::optional<QString> previous(const QString& current, const LocationAccept& accept = {}) const;
  std::size_t size() const { return shown_.size(); }

 private:
  std::deque<RouteState> shown_;
};

}  // namespace orbilune::app::core
