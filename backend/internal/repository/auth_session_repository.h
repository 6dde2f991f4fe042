#pragma once
// Bearer sessions (table auth_sessions), found by the SHA-256 of their
// token. Expired rows stay; they no longer match.

#include <memory>
#include <optional>
#include <string>

#include "internal/model/auth_session.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

// Who a live session's token names, as one workspace sees them.
struct WorkspaceCaller {
  std::string userID;
  // False when the session outlived its user row.
  bool userFound = false;
  // The user's role in the workspace; none when not a member.
  std::optional<std::string> role;
};

class AuthSessionRepository {
 public:
  virtual ~AuthSessionRepository() = default;

  virtual platform::Result<void> Create(const platform::Context& ctx, const model::AuthSession& session) = 0;
  // The session whose token hash is tokenHash and whose expires_at is
  // strictly later than now (both as the fixed-width stored text).
  virtual platform::Result<std::optional<model::AuthSession>> FindLive(const platform::Context& ctx,
                                                                       const std::string& tokenHash,
                                                                       const model::DateTime& now) = 0;
  // In one statement: the session FindLive finds, joined with its user and
  // that user's membership of workspaceID; none without such a session.
  virtual platform::Result<std::optional<WorkspaceCaller>> FindWorkspaceCaller(const platform::Context& ctx,
                                                                               const std::string& tokenHash,
                                                                               const std::string& workspaceID,
                                                                               const model::DateTime& now) = 0;
  // Of the sessions still valid at now, the one changed last (ties: created
  // last, then lowest id); none when every session has expired.
  virtual platform::Result<std::optional<model::AuthSession>> LatestLive(const platform::Context& ctx,
                                                                         const model::DateTime& now) = 0;
  // Ends the session of that token hash, expired or not; the rows removed.
  virtual platform::Result<int64_t> DeleteByTokenHash(const platform::Context& ctx, const std::string& tokenHash) = 0;
};

std::shared_ptr<AuthSessionRepository> NewAuthSessionRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
