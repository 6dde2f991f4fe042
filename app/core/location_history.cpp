/*
 * Keeps a bounded list of shown routes and searches it from the newest back for one to return to.
 */
#include "app/core/location_history.h"

namespace orbilune::app::core {

void LocationHistory::record(const RouteState& shown) {
  shown_.push_back(shown);
  // At 65 entries the oldest goes, leaving 64.
  if (shown_.size() > kLimit) shown_.pop_front();
}

std::optional<QString> LocationHistory::previous(const QString& current, const LocationAccept& accept) const {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if (it->location == current) continue;
    if (!accept || accept(*it)) return it->location;
  }
  return std::nullopt;
}

}  // namespace orbilune::app::core
