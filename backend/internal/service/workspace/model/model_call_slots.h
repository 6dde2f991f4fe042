#pragma once
// How many model calls each workspace, and each account across all its
// workspaces, may hold at once. An account that points its bindings at
// hosts that never answer can then hold only its share of the server's
// outbound workers, never all of them, however many workspaces it makes.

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
  // A held place of a workspace and of an account; both given back when it goes.
  class Slot {
   public:
    Slot(Slot&& other) noexcept;
    Slot& operator=(Slot&&) = delete;
    ~Slot();

   private:
    friend class ModelCallSlots;
    Slot(ModelCallSlots& owner, std::string workspaceID, std::string accountID)
        : owner_(&owner), workspaceID_(std::move(workspaceID)), accountID_(std::move(accountID)) {}
    ModelCallSlots* owner_;
    std::string workspaceID_;
    std::string accountID_;
  };

  // perAccount: the calls one account (the signed-in caller) holds across its workspaces.
  ModelCallSlots(std::size_t perWorkspace, std::size_t perAccount)
      : perWorkspace_(perWorkspace), perAccount_(perAccount) {}
  ModelCallSlots(const ModelCallSlots&) = delete;
  ModelCallSlots& operator=(const ModelCallSlots&) = delete;

  // A place for one call of the account in the workspace; none while either
  // holds its share. Both counts move together, so a refusal takes nothing.
  std::optional<Slot> take(std::string_view workspaceID, std::string_view accountID);
  std::size_t heldByWorkspace(std::string_view workspaceID) const;
  std::size_t heldByAccount(std::string_view accountID) const;

 private:
  using Counts = std::unordered_map<std::string, std::size_t>;
  void release(const std::string& workspaceID, const std::string& accountID);

  const std::size_t perWorkspace_;
  const std::size_t perAccount_;
  mutable std::mutex heldMu_;  // guards byWorkspace_ and byAccount_
  // Workspaces and accounts with at least one call; an entry goes at zero.
  Counts byWorkspace_;
  Counts byAccount_;
};

}  // namespace orbilune::service::workspace::model
