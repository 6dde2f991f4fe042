/*
 * Counts the model calls in progress per workspace and per account, both maps under one mutex.
 * take raises the two counts together and returns a Slot that points back at its ModelCallSlots;
 * the Slot's destructor lowers them through release. The ModelCallSlots must therefore outlive the
 * Slots it hands out.
 */
#include "internal/service/workspace/model/model_call_slots.h"

#include <utility>

namespace orbilune::service::workspace::model {

namespace {

std::size_t countOf(const std::unordered_map<std::string, std::size_t>& counts, std::string_view id) {
  const auto it = counts.find(std::string(id));
  return it == counts.end() ? 0 : it->second;
}

// An id without an entry is left alone, so the unsigned count cannot wrap below zero.
void giveBack(std::unordered_map<std::string, std::size_t>& counts, const std::string& id) {
  const auto it = counts.find(id);
  if (it != counts.end() && --it->second == 0) counts.erase(it);
}

}  // namespace

// Clearing the source's owner_ makes its destructor skip release, so a moved place is given back
// once, by its last holder.
ModelCallSlots::Slot::Slot(Slot&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      workspaceID_(std::move(other.workspaceID_)),
      accountID_(std::move(other.accountID_)) {}

ModelCallSlots::Slot::~Slot() {
  if (owner_) owner_->release(workspaceID_, accountID_);
}

std::optional<ModelCallSlots::Slot> ModelCallSlots::take(std::string_view workspaceID, std::string_view accountID) {
  std::string workspace(workspaceID);
  std::string account(accountID);
  std::lock_guard lock(heldMu_);
  // With perWorkspace_ at 8, a ninth call is refused even if the account has room.
  if (countOf(byAccount_, account) >= perAccount_ || countOf(byWorkspace_, workspace) >= perWorkspace_) {
    return std::nullopt;
  }
  ++byWorkspace_[workspace];
  ++byAccount_[account];
  return Slot(*this, std::move(workspace), std::move(account));
}

std::size_t ModelCallSlots::heldByWorkspace(std::string_view workspaceID) const {
  std::lock_guard lock(heldMu_);
  return countOf(byWorkspace_, workspaceID);
}

std::size_t ModelCallSlots::heldByAccount(std::string_view accountID) const {
  std::lock_guard lock(heldMu_);
  return countOf(byAccount_, accountID);
}

void ModelCallSlots::release(const std::string& workspaceID, const std::string& accountID) {
  std::lock_guard lock(heldMu_);
  giveBack(byWorkspace_, workspaceID);
  giveBack(byAccount_, accountID);
}

}  // namespace orbilune::service::workspace::model
