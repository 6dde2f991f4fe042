#include "internal/repository/key_value_repository.h"

#include "internal/model/datetime.h"
#include "internal/repository/models.h"
#include "internal/repository/record_mappers.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteKeyValueRepository final : public KeyValueRepository {
 public:
  explicit SqliteKeyValueRepository(std::shared_ptr<platform::orm::Db> db) : db_(std::move(db)) {}

  Result<std::string> Get(const Context& ctx, const std::string& key) override {
    auto kv = KeyValueModel::mapper().findOne(*db_, ctx, "WHERE \"key\" = ?", {key});
    if (!kv) return platform::fail(kv.error());
    return std::move(kv->Value);
  }

  Result<void> Set(const Context& ctx, const std::string& key, const std::string& value) override {
    const KeyValueModel kv{key, value, model::DateTime::now().rfc3339()};
    return saveRecord(*db_, ctx, KeyValueModel::mapper(), kv, kv.Key);
  }

  Result<void> Delete(const Context& ctx, const std::string& key) override {
    if (auto r = KeyValueModel::mapper().remove(*db_, ctx, {key}); !r) {
      return platform::fail(r.error());
    }
    return {};
  }

 private:
  std::shared_ptr<platform::orm::Db> db_;
};

}  // namespace

std::shared_ptr<KeyValueRepository> NewKeyValueRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteKeyValueRepository>(std::move(db));
}

}  // namespace orbilune::repository
