#include "internal/repository/auth_session_repository.h"

#include "internal/model/utc_times.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using model::AuthSession;
using platform::Context;
using platform::Result;
namespace orm = platform::orm;

class SqliteAuthSessionRepository final : public AuthSessionRepository {
 public:
  explicit SqliteAuthSessionRepository(std::shared_ptr<orm::Db> db) : crud_(std::move(db)) {}

  Result<void> Create(const Context& ctx, const AuthSession& session) override { return crud_.create(ctx, session); }

  Result<std::optional<AuthSession>> FindLive(const Context& ctx, const std::string& tokenHash,
                                              const model::DateTime& now) override {
    return model::inUTC(orm::optionalRecord(crud_.mapper().findOne(
        crud_.db(), ctx, "WHERE token_hash = ? AND expires_at > ?", {tokenHash, now.Value()})));
  }

  Result<std::optional<AuthSession>> LatestLive(const Context& ctx, const model::DateTime& now) override {
    return model::inUTC(orm::optionalRecord(crud_.mapper().findOne(
        crud_.db(), ctx, "WHERE expires_at > ? ORDER BY updated_at DESC, created_at DESC, id ASC", {now.Value()})));
  }

  Result<int64_t> DeleteByTokenHash(const Context& ctx, const std::string& tokenHash) override {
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
