/*
 * Turns bearer tokens into sessions, users and access decisions. Creating a session hands out a
 * random token and stores its hash; the later lookups hash the presented token the same way and
 * compare expiry with the same clock. Route checks get session, user and role from one repository
 * call and judge them in a fixed order: signed in, then member, then admin role. Storage errors
 * pass through unchanged, so they stay distinct from refusals. The methods are const and keep no
 * state between calls.
 */
#include "internal/service/workspace/access/workspace_access.h"

#include <chrono>
#include <utility>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/access/session_token.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::access {

using orbilune::model::DateTime;
using platform::Context;
using platform::Result;

namespace {
// Thirty days, fixed when the session is created; the reads below don't move it.
constexpr std::chrono::hours kSessionLifetime{720};
}  // namespace

// Answered {"message": text}, as these checks always were.
platform::Error authenticationRequired() {
  return errors::unauthenticated("authentication required", errors::RefusalBody::Message);
}
platform::Error workspaceAccessDenied() {
  return errors::forbidden("workspace access denied", errors::RefusalBody::Message);
}
platform::Error modelGatewayAdminRequired() {
  return errors::forbidden("model gateway admin access required", errors::RefusalBody::Message);
}

bool workspaceMemberCanManageModelGateway(std::string_view role) {
  const std::string_view r = platform::trimSpace(role);
  return r == "owner" || r == "admin" || r == "model_admin";
}

WorkspaceAccess::WorkspaceAccess(Stores stores, std::shared_ptr<const platform::WallClock> clock,
                                 platform::RandomSource random)
    : stores_(std::move(stores)), clock_(std::move(clock)), random_(std::move(random)) {}

Result<std::string> WorkspaceAccess::createSession(const Context& ctx, const orbilune::model::User& user) const {
  // Drawn before anything is written, so a failing random source leaves no session row.
  auto token = newSessionToken(random_);
  if (!token) return platform::fail(token.error());
  const DateTime now = DateTime::nowUTC(*clock_);
  // The row gets the hash only. The plain token leaves through the return value, so it can't be
  // recovered from storage later.
  const orbilune::model::AuthSession session{
      .ID = platform::newUUIDv4(),
      .UserID = user.ID,
      .TokenHash = token->hash,
      .ExpiresAt = DateTime(clock_->now() + kSessionLifetime, std::chrono::seconds(0)),
      .CreatedAt = now,
      .UpdatedAt = now};
  // If the insert fails the token is dropped with it; a caller never holds a token that has no
  // session.
  if (auto r = stores_.sessions->Create(ctx, session); !r) return platform::fail(r.error());
  return std::move(token->token);
}

Result<std::optional<orbilune::model::User>> WorkspaceAccess::currentUser(const Context& ctx,
                                                                          std::string_view token) const {
  if (token.empty()) return std::optional<orbilune::model::User>();
  // Must hash exactly as newSessionToken does, or no stored session would be found.
  auto session = stores_.sessions->FindLive(ctx, hashSessionToken(token), DateTime::nowUTC(*clock_));
  if (!session) return platform::fail(session.error());
  // No live session is a normal answer, unlike the storage failure above.
  if (!*session) return std::optional<orbilune::model::User>();
  auto user = stores_.users->GetByID(ctx, (*session)->UserID);
  if (!user) return platform::fail(user.error());
  // A session that outlived its user signs no one in.
  return user;
}

Result<orbilune::model::Workspace> WorkspaceAccess::firstWorkspaceForUser(const Context& ctx,
                                                                          const std::string& userID) const {
  auto first = stores_.workspaces->FirstForUser(ctx, userID);
  if (!first) return platform::fail(first.error());
  // The repository reports "none" as an empty success; it becomes an error here because this
  // method promises a workspace.
  if (!*first) return platform::fail(platform::orm::ErrRecordNotFound());
  return std::move(**first);
}

Result<void> WorkspaceAccess::admit(const Context& ctx, std::string_view token, const std::string& workspaceID,
                                    Access need) const {
  // Shares the whole decision with admittedUser and drops the id, so the two can't disagree.
  auto user = admittedUser(ctx, token, workspaceID, need);
  if (!user) return platform::fail(user.error());
  return {};
}

Result<std::string> WorkspaceAccess::admittedUser(const Context& ctx, std::string_view token,
                                                  const std::string& workspaceID, Access need) const {
  // Answered without touching storage, with the same 401 an unknown token gets.
  if (token.empty()) return platform::fail(authenticationRequired());
  auto caller =
      stores_.sessions->FindWorkspaceCaller(ctx, hashSessionToken(token), workspaceID, DateTime::nowUTC(*clock_));
  if (!caller) return platform::fail(caller.error());
  // A session that outlived its user admits no one.
  if (!*caller || !(*caller)->userFound) return platform::fail(authenticationRequired());
  // No role means no membership row for this workspace. An editor of w2 asking for w1 stops here,
  // and with Access::modelAdmin also gets this refusal and not the admin one.
  if (!(*caller)->role) return platform::fail(workspaceAccessDenied());
  // The role is known to be present after the check above. An "editor" passes for Access::member
  // and is refused for Access::modelAdmin.
  if (need == Access::modelAdmin && !workspaceMemberCanManageModelGateway(*(*caller)->role)) {
    return platform::fail(modelGatewayAdminRequired());
  }
  return std::move((*caller)->userID);
}

Result<bool> WorkspaceAccess::canManageWorkspaceModelGateway(const Context& ctx, std::string_view token,
                                                             const std::string& workspaceID) const {
  // Not being signed in is a plain false here, where admittedUser refuses with 401.
  if (token.empty()) return false;
  auto caller =
      stores_.sessions->FindWorkspaceCaller(ctx, hashSessionToken(token), workspaceID, DateTime::nowUTC(*clock_));
  if (!caller) return platform::fail(caller.error());
  if (!*caller || !(*caller)->userFound) return false;
  // A signed-in non-member is still refused, so false from a valid session means a member without
  // an admin role.
  if (!(*caller)->role) return platform::fail(workspaceAccessDenied());
  return workspaceMemberCanManageModelGateway(*(*caller)->role);
}

}  // namespace orbilune::service::workspace::access
