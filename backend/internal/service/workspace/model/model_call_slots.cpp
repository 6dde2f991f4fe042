#include "internal/service/workspace/model/model_call_slots.h"

#include <utility>

namespace orbilune::service::workspace::model {

ModelCallSlots::Slot::Slot(Slot&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), workspaceID_(std::move(other.workspaceID_)) {}

ModelCallSlots::Slot::~Slot() {
  if (owner_) owner_->release(workspaceID_);
}

std::optional<ModelCallSlots::Slot> ModelCallSlots::take(std::string_view workspaceID) {
  std::string id(workspaceID);
  std::lock_guard lock(heldMu_);
  std::size_t& n = held_[id];
  if (n >= perWorkspace_) return std::nullopt;
  ++n;
  return Slot(*this, std::move(id));
}

std::size_t ModelCallSlots::held(std::string_view workspaceID) const {
  std::lock_guard lock(heldMu_);
  const auto it = held_.find(std::string(workspaceID));
  return it == held_.end() ? 0 : it->second;
}

void ModelCallSlots::release(const std::string& workspaceID) {
  std::lock_guard lock(heldMu_);
  const auto it = held_.find(workspaceID);
  if (it != held_.end() && --it->second == 0) held_.erase(it);
}

}  // namespace orbilune::service::workspace::model
