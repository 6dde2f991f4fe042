#pragma once
// Plain storage of one entity over its row mapping: create, get by key,
// list, upsert and delete. Repositories whose rules are plain are built on
// it; the others add their own statements beside it.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/entity.h"
#include "pkg/platform/orm/mapper.h"
#include "pkg/platform/orm/value.h"

namespace orbilune::platform::orm {

// A lookup result where "record not found" means no record and no error.
template <class T>
Result<std::optional<T>> optionalRecord(Result<T> found) {
  if (found) return std::optional<T>(std::move(*found));
  if (is(found.error(), ErrRecordNotFound())) return std::optional<T>();
  return fail(found.error());
}

// The one integer of a COUNT(*) query.
inline Result<int64_t> countRows(Executor& db, const Context& ctx, std::string_view sql, const Params& params) {
  auto row = db.queryRow(ctx, sql, params);
  if (!row) return fail(row.error());
  return decodeInt64((*row)[0]);
}

template <Entity T>
class Crud {
 public:
  explicit Crud(std::shared_ptr<Db> db) : db_(std::move(db)) {}

  Db& db() const { return *db_; }
  const Mapper<T>& mapper() const { return mapperOf<T>(); }

  // Writes every field as it is: no column default applies.
  Result<void> create(const Context& ctx, const T& rec) const { return mapper().insert(*db_, ctx, rec); }

  // Zero fields take their declared defaults, which are copied into rec.
  Result<void> createWithDefaults(const Context& ctx, T& rec) const {
    return mapper().insertWithDefaults(*db_, ctx, rec);
  }

  // The record whose (one-column) primary key is id; none when there is none.
  Result<std::optional<T>> getByID(const Context& ctx, const Value& id) const { return optionalRecord(find(ctx, id)); }

  // The same lookup for repositories that report a missing row as ErrRecordNotFound().
  Result<T> find(const Context& ctx, const Value& id) const {
    static const std::string byKey = "WHERE " + quoteIdentifier(singleKey()) + " = ?";
    return mapper().findOne(*db_, ctx, byKey, {id});
  }

  // The records that tail selects ("WHERE status = ? ORDER BY name"), its
  // values bound through params.
  Result<std::vector<T>> list(const Context& ctx, std::string_view tail = {}, const Params& params = {}) const {
    return mapper().findMany(*db_, ctx, tail, params);
  }

  // The whole-record update: overwrite by key, else insert. A zero key (an
  // empty id) is a plain insert, so a second record under it fails on the key.
  Result<void> upsert(const Context& ctx, const T& rec) const {
    const Params key = mapper().keyOf(rec);
    const bool zeroKey = key.size() == 1 && key.front().isZero();
    return zeroKey ? mapper().insert(*db_, ctx, rec) : mapper().save(*db_, ctx, rec);
  }

  // upsert() for records whose update leaves some stored columns (a
  // creation time) as they are; an insert still writes them from rec.
  Result<void> upsertKeeping(const Context& ctx, const T& rec, std::initializer_list<std::string_view> keep) const {
    const Params key = mapper().keyOf(rec);
    const bool zeroKey = key.size() == 1 && key.front().isZero();
    return zeroKey ? mapper().insert(*db_, ctx, rec) : mapper().saveKeeping(*db_, ctx, rec, keep);
  }

  Result<void> remove(const Context& ctx, const Value& id) const {
    if (auto r = mapper().remove(*db_, ctx, {id}); !r) return fail(r.error());
    return {};
  }

 private:
  static std::string singleKey() {
    const auto key = schemaOf<T>().primaryKey();
    return key.size() == 1 ? key.front() : std::string();  // no such column: the lookup fails in SQL
  }

  std::shared_ptr<Db> db_;
};

}  // namespace orbilune::platform::orm
