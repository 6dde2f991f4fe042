/*
 * Keeps named texts in one SQLite table, reached by key. Set writes the whole row with a fresh
 * time, while Get hands back the value alone, so the stored time is not visible through this
 * interface.
 */
#include "internal/repository/key_value_repository.h"

#include "internal/model/datetime.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

// A stored empty text comes back as a successful empty string, so callers can tell it from a
// missing key, which is an error.
class SqliteKeyValueRepository final : public KeyValueRepository {
 public:
  SqliteKeyValueRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : values_(std::move(db)), clock_(std::move(clock)) {}

  // Not found is an error here, unlike the other lookups.
  Result<std::string> Get(const Context& ctx, const std::string& key) override {
    auto kv = values_.mapper().findOne(values_.db(), ctx, "WHERE \"key\" = ?", {key});
    if (!kv) return platform::fail(kv.error());
    return std::move(kv->Value);
  }

  Result<void> Set(const Context& ctx, const std::string& key, const std::string& value) override {
    // The initializer is positional, so key, value and time must stay in the order of the model's
    // fields. The upsert lets Set serve for a first write and for a replacement.
    return values_.upsert(ctx, KeyValueModel{key, value, model::DateTime::now(*clock_).rfc3339()});
  }

  Result<void> Delete(const Context& ctx, const std::string& key) override { return values_.remove(ctx, key); }

 private:
  platform::orm::Crud<KeyValueModel> values_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<KeyValueRepository> NewKeyValueRepository(std::shared_ptr<platform::orm::Db> db,
                                                          std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteKeyValueRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
