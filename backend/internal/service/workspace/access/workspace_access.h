#pragma once
// Who is calling the workspace API and what they may do: bearer sessions
// (created for 720 hours, never extended), the signed-in user, and the
// check every workspace route's frame runs first. A refusal is an
// errors::Refusal answered as {"message": text} with its status; any other
// error is a storage failure (500 "Internal Server Error").

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/model/auth_session.h"
#include "internal/model/user.h"
#include "internal/model/workspace.h"
#include "internal/model/workspace_member.h"
#include "internal/repository/auth_session_repository.h"
#include "internal/repository/user_repository.h"
#include "internal/repository/workspace_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/error.h"

namespace orbilune::service::workspace::access {

// The refusals, as returned (each a fresh errors::Refusal).
platform::Error authenticationRequired();  // 401 "authentication required"
platform::Error workspaceAccessDenied();   // 403 "workspace access denied"
platform::Error modelGatewayAdminRequired();  // 403 "model gateway admin access required"

// True for the roles that administer the model gateway: "owner", "admin"
// and "model_admin", compared after trimming, case-sensitively. Any other
// role is an ordinary member.
bool workspaceMemberCanManageModelGateway(std::string_view role);

// What a workspace route asks of its caller: membership of any role, or a
// role that administers the model gateway.
enum class Access { member, modelAdmin };

class WorkspaceAccess {
 public:
  struct Stores {
    std::shared_ptr<repository::UserRepository> users;
    std::shared_ptr<repository::WorkspaceRepository> workspaces;
    std::shared_ptr<repository::AuthSessionRepository> sessions;
  };
  // clock stamps sessions and decides expiry; random makes the tokens.
  WorkspaceAccess(Stores stores, std::shared_ptr<const platform::WallClock> clock,
                  platform::RandomSource random = platform::secureRandomSource());

  // A new session for the user, valid for 720 hours; the plain token, which
  // nothing keeps. Fails when the random source or the insert fails.
  platform::Result<std::string> createSession(const platform::Context& ctx, const orbilune::model::User& user) const;

  // The user of the token's session while it is valid (expires_at strictly
  // later than now); none for no token, an unknown one, an expired one or
  // one whose user row is gone. Writes nothing.
  platform::Result<std::optional<orbilune::model::User>> currentUser(const platform::Context& ctx,
                                                                     std::string_view token) const;

  // The user's workspace created first (ties by id); fails with the
  // storage layer's "record not found" (orm::ErrRecordNotFound) when the
  // user belongs to none.
  platform::Result<orbilune::model::Workspace> firstWorkspaceForUser(const platform::Context& ctx,
                                                                     const std::string& userID) const;

  // The access check of the workspace routes' frame, in one statement:
  // 401 without a valid session (no token, an unknown or expired one, or a
  // session whose user row is gone), 403 "workspace access denied" for a
  // workspace the caller is not a member of (an unknown id included), and
  // with Access::modelAdmin 403 "model gateway admin access required" for a
  // member of any other role. workspaceID is used as given, untrimmed.
  platform::Result<void> admit(const platform::Context& ctx, std::string_view token, const std::string& workspaceID,
                               Access need) const;
  // As admit, giving the admitted caller's user id.
  platform::Result<std::string> admittedUser(const platform::Context& ctx, std::string_view token,
                                             const std::string& workspaceID, Access need) const;

  // Whether the caller's role administers the model gateway, read in the
  // statement admit() reads: false when not signed in, 403 "workspace access
  // denied" when signed in but not a member.
  platform::Result<bool> canManageWorkspaceModelGateway(const platform::Context& ctx, std::string_view token,
                                                        const std::string& workspaceID) const;

 private:
  Stores stores_;
  std::shared_ptr<const platform::WallClock> clock_;
  platform::RandomSource random_;
};

}  // namespace orbilune::service::workspace::access
