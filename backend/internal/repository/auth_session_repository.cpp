/*
 * Stores sessions and looks them up by token hash, with the time limit checked in the SQL against
 * the moment the caller passes in. Plain session reads go through the Crud mapper and then
 * model::inUTC. The workspace check instead runs one joined statement and decodes its three
 * columns by hand into a WorkspaceCaller. A lookup that matches nothing succeeds with an empty
 * optional, so callers must test both the result and the optional.
 */
#include "internal/repository/auth_session_repository.h"

#include <span>

#include "internal/model/utc_times.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using model::AuthSession;
using platform::Context;
using platform::Result;
namespace orm = platform::orm;

// The access check of every workspace route: the live session of a token
// hash, its user and that user's membership of one workspace, in one go.
constexpr std::string_view kWorkspaceCallerOfToken =
    "SELECT s.user_id, u.id IS NOT NULL, m.role FROM auth_sessions s "
    "LEFT JOIN users u ON u.id = s.user_id "
    "LEFT JOIN workspace_members m ON m.workspace_id = ? AND m.user_id = s.user_id "
    "WHERE s.token_hash = ? AND s.expires_at > ? LIMIT 1";

class SqliteAuthSessionRepository final : public AuthSessionRepository {
 public:
  explicit SqliteAuthSessionRepository(std::shared_ptr<orm::Db> db) : crud_(std::move(db)) {}

  Result<void> Create(const Context& ctx, const AuthSession& session) override { return crud_.create(ctx, session); }

  Result<std::optional<AuthSession>> FindLive(const Context& ctx, const std::string& tokenHash,
                                              const model::DateTime& now) override {
    // The expiry is compared inside the statement with the text of now, so both sides need the
    // same time format. optionalRecord sits inside inUTC, so a missing session arrives there as an
    // empty optional.
    return model::inUTC(orm::optionalRecord(crud_.mapper().findOne(
        crud_.db(), ctx, "WHERE token_hash = ? AND expires_at > ?", {tokenHash, now.Value()})));
  }

  Result<std::optional<WorkspaceCaller>> FindWorkspaceCaller(const Context& ctx, const std::string& tokenHash,
                                                             const std::string& workspaceID,
                                                             const model::DateTime& now) override {
    // Every workspace request runs this: the row is read in place, not copied first.
    std::optional<WorkspaceCaller> found;
    // The workspace id is bound first because its placeholder stands in the join, ahead of the
    // token hash and the time in WHERE. The membership test belongs in that join: moved to WHERE,
    // it would drop the session of a user who is no member instead of giving an empty role.
    auto read = crud_.db().each(ctx, kWorkspaceCallerOfToken, {workspaceID, tokenHash, now.Value()},
                                [&](std::span<const orm::Cell> row) -> Result<void> {
                                  WorkspaceCaller caller;
                                  if (auto r = orm::Codec<std::string>::decode(row[0], caller.userID); !r) return r;
                                  auto userFound = orm::decodeInt64(row[1]);
                                  if (!userFound) return platform::fail(userFound.error());
                                  // Column 1 is the result of IS NOT NULL, so it reads as 1 when
                                  // the users row was joined and 0 when the left join found none.
                                  caller.userFound = *userFound != 0;
                                  // A null role is decided before decoding, so that it stays an
                                  // empty optional and isn't mistaken for an empty role name.
                                  if (!row[2].isNull()) {
                                    std::string role;
                                    if (auto r = orm::Codec<std::string>::decode(row[2], role); !r) return r;
                                    caller.role = std::move(role);
                                  }
                                  // Set after all the columns have decoded, so a half-filled
                                  // caller never gets out. LIMIT 1 means this runs once at most.
                                  found = std::move(caller);
                                  return {};
                                });
    if (!read) return platform::fail(read.error());
    return found;
  }

  Result<std::optional<AuthSession>> LatestLive(const Context& ctx, const model::DateTime& now) override {
    // Of two live sessions with the same updated_at, the one with the later created_at comes
    // first; if that ties too, the lower id does, so the choice is the same on each call.
    return model::inUTC(orm::optionalRecord(crud_.mapper().findOne(
        crud_.db(), ctx, "WHERE expires_at > ? ORDER BY updated_at DESC, created_at DESC, id ASC", {now.Value()})));
  }

  Result<int64_t> DeleteByTokenHash(const Context& ctx, const std::string& tokenHash) override {
    // Hands back the row count from exec, so 0 tells the caller that no session had this hash.
    return crud_.db().exec(ctx, "DELETE FROM auth_sessions WHERE token_hash = ?", {tokenHash});
  }

 private:
  orm::Crud<AuthSession> crud_;
};

}  // namespace

std::shared_ptr<AuthSessionRepository> NewAuthSessionRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteAuthSessionRepository>(std::move(db));
}

}  // namespace orbilune::repository
