/*
 * Answers permission questions about a skill from its stored record. Each check goes through
 * getPermission, which reads the row and decodes its Config anew, so a saved change counts from
 * the next check on. A storage or decoding error is passed on as an error and is not turned into a
 * plain "no". UpsertPermission is the way in: it encodes the record that getPermission later
 * decodes.
 */
#include "internal/service/skill/skill_permission_manager.h"

#include <algorithm>

#include "pkg/platform/format.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::service::skill {
namespace {

using platform::Result;

// Which flag of the record permits kind; none for kinds no record permits.
std::optional<bool> permits(const model::SkillPermission& p, const std::string& kind) {
  // Kinds are compared exactly, so "Exec" is an unknown kind. Both callers turn an empty answer
  // into false, which refuses unknown kinds just like a cleared flag.
  if (kind == "exec" || kind == "execute") return p.AllowExec;
  if (kind == "network") return p.AllowNetwork;
  if (kind == "file_read") return p.AllowFileRead;
  if (kind == "file_write") return p.AllowFileWrite;
  return std::nullopt;
}

// False for an empty list, which means opposite things to the callers: an empty BlockedHosts
// blocks no host, an empty AllowedPaths allows no path.
bool listed(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

SkillPermissionManager::SkillPermissionManager(std::shared_ptr<repository::SkillPermissionRepository> permissions)
    : permissions_(std::move(permissions)) {}

// Has three outcomes: an error, success with an empty optional when the skill has no row, or the
// decoded record. The read runs under a background context because the checks take none, so a
// caller's cancellation does not reach it.
Result<std::optional<model::SkillPermission>> SkillPermissionManager::getPermission(const std::string& skillID) const {
  auto row = permissions_->GetBySkillID(platform::Context::Background(), skillID);
  if (!row) return platform::fail(row.error());
  if (!*row) return std::optional<model::SkillPermission>();
  auto perm = model::unmarshalSkillPermission((*row)->Config);
  if (!perm) return platform::fail(platform::errorf("unmarshal permission config: %w", perm.error()));
  return std::optional<model::SkillPermission>(std::move(*perm));
}

Result<void> SkillPermissionManager::Enforce(const std::string& skillID, const model::SkillAction& kind) const {
  auto perm = getPermission(skillID);
  if (!perm) return platform::fail(perm.error());
  if (!*perm) return platform::fail(platform::errorf("skill %q: no permission record (denied by default)", skillID));
  if (permits(**perm, kind).value_or(false)) return {};
  // Covers a cleared flag and an unknown kind alike: for skill "s1" and kind "network" the text
  // is: skill "s1": action "network" is not permitted.
  return platform::fail(platform::errorf("skill %q: action %q is not permitted", skillID, kind));
}

Result<bool> SkillPermissionManager::Check(const std::string& skillID, const std::string& kind) const {
  auto perm = getPermission(skillID);
  if (!perm) return platform::fail(perm.error());
  // The test of *perm must come first: without a record it ends the expression before **perm is
  // read.
  return *perm && permits(**perm, kind).value_or(false);
}

Result<bool> SkillPermissionManager::AllowNetwork(const std::string& skillID, const std::string& host) const {
  auto perm = getPermission(skillID);
  if (!perm) return platform::fail(perm.error());
  return *perm && (*perm)->AllowNetwork && !listed((*perm)->BlockedHosts, host);
}

Result<bool> SkillPermissionManager::AllowPath(const std::string& skillID, const std::string& path) const {
  auto perm = getPermission(skillID);
  if (!perm) return platform::fail(perm.error());
  // The AllowFileRead and AllowFileWrite flags play no part here; Check and Enforce answer for
  // those.
  return *perm && listed((*perm)->AllowedPaths, path);
}

Result<model::SkillPermission> SkillPermissionManager::GetPermission(const std::string& skillID) const {
  auto perm = getPermission(skillID);
  if (!perm) return platform::fail(perm.error());
  if (!*perm) return platform::fail(platform::orm::ErrRecordNotFound());
  return std::move(**perm);
}

Result<void> SkillPermissionManager::UpsertPermission(const platform::Context& ctx,
                                                      const model::SkillPermission& perm) const {
  // SkillID is the key getPermission looks the row up by; the permissions themselves travel in
  // Config, so marshalling and unmarshalling must agree on its form.
  model::PermissionModel row{.SkillID = perm.SkillID, .Config = model::marshalSkillPermission(perm)};
  return permissions_->Save(ctx, row);
}

std::shared_ptr<SkillPermissionManager> NewSkillPermissionManager(std::shared_ptr<platform::orm::Db> db,
                                                                  std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SkillPermissionManager>(repository::NewSkillPermissionRepository(std::move(db), std::move(clock)));
}

}  // namespace orbilune::service::skill
