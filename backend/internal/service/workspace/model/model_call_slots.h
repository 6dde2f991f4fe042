#pragma once
// How many model calls each workspace may hold at once. A workspace that
// points its binding at a host that never answers can then hold only its
// share of the server's outbound workers, never all of them.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orbilune::service::workspace::model {

inline constexpr std::size_t kModelCallsPerWorkspace = 8;

class ModelCallSlots {
 public:
  // A held place; given back when it goes.
  class Slot {
   public:
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    friend class ModelCallSlots;
    Slot(ModelCallSlots& owner, std::string workspaceID) : owner_(&owner), workspaceID_(std::move(workspaceID)) {}
    ModelCallSlots* owner_;
    std::string workspaceID_;
  };

  explicit ModelCallSlots(std::size_t perWorkspace = kModelCallsPerWorkspace) : perWorkspace_(perWorkspace) {}
  ModelCallSlots(const ModelCallSlots&) = delete;
  ModelCallSlots& operator=(const ModelCallSlots&) = delete;

  // A place for one call of the workspace; none while it holds its share.
  std::optional<Slot> take(std::string_view workspaceID);
  std::size_t held(std::string_view workspaceID) const;

 private:
  void release(const std::string& workspaceID);

  const std::size_t perWorkspace_;
  mutable std::mutex heldMu_;  // guards held_
  // Workspaces with at least one call; an entry goes at zero.
  std::unordered_map<std::string, std::size_t> held_;
};

}  // namespace orbilune::service::workspace::model
