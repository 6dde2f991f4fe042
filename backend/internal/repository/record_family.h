#pragma once
// The storage half of the workspace record families (brands, content plans
// and assets, agent roles, persona profiles and the later workbench lists):
// list, create, find and write back one kind of record, always through the
// workspace that owns it. A lookup takes the workspace and the id together,
// so a record of another workspace is never found; that is the tenant
// boundary, and no route reaches these tables around it.
//
//   const RecordStores& stores = ...;             // built once by the wiring
//   WorkspaceRecords<model::Brand> brands = stores.of<model::Brand>();
//   auto list = brands.list(ctx, workspaceID, {{"brand_id", query}});
//
// The request half (binding, required fields, patch rules) is the handler
// kit's record_family.h.

#include <concepts>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/utc_times.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/row_json.h"
#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {

// A record of a workspace: a text id, the owning workspace_id and both
// stamps, under those member names.
template <class T>
concept WorkspaceRecord = platform::orm::Entity<T> && requires(T r) {
  { r.ID } -> std::convertible_to<std::string>;
  { r.WorkspaceID } -> std::convertible_to<std::string>;
  { r.CreatedAt } -> std::convertible_to<model::DateTime>;
  { r.UpdatedAt } -> std::convertible_to<model::DateTime>;
};

// An equality filter of a list, on one of the record's columns; an empty
// value filters nothing (a "?brand_id=" lists every plan).
struct ListFilter {
  std::string_view column;
  std::string value;
};

template <WorkspaceRecord T>
class WorkspaceRecords {
 public:
  WorkspaceRecords(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : crud_(std::move(db)), clock_(std::move(clock)) {}

  // The workspace's records that match every filter with a value, newest
  // first by the time column newestBy (created_at unless a family orders by
  // another); of two with one time, the later insert first.
  platform::Result<std::vector<T>> list(const platform::Context& ctx, const std::string& workspaceID,
                                        const std::vector<ListFilter>& filters = {},
                                        std::string_view newestBy = "created_at") const {
    platform::orm::Params params;
    auto tail = listTail(workspaceID, filters, newestBy, params);
    if (!tail) return platform::fail(tail.error());
    auto rows = crud_.list(ctx, *tail, params);
    if (!rows) return platform::fail(rows.error());
    return model::inUTC(std::move(*rows));
  }

  // The same list as JSON appended to into: the array that
  // json::appendRecords writes for what list() gives, written from the rows.
  platform::json::RowsJson listJson(const platform::Context& ctx, const std::string& workspaceID,
                                    const std::vector<ListFilter>& filters, std::string_view newestBy,
                                    std::string into) const {
    platform::orm::Params params;
    auto tail = listTail(workspaceID, filters, newestBy, params);
    if (!tail) return {platform::fail(tail.error()), std::string()};
    return platform::json::appendRowRecords<T>(crud_.db(), ctx, *tail, params, std::move(into),
                                               platform::json::escapingOf<T>(), model::MemberInUTC{});
  }

  // rec stored as a new record of the workspace: a new UUID v4 id, both
  // times now (UTC); an empty text or zero number in a column with a default
  // takes the default. The stored record.
  platform::Result<T> create(const platform::Context& ctx, const std::string& workspaceID, T rec) const {
    return create(ctx, workspaceID, std::move(rec), [](T&, const model::DateTime&) {});
  }

  // As create, with stamp(rec, now) run on the stamped record before it is
  // stored: for the record's other times of the same instant (a run's start).
  template <class Stamp>
    requires std::invocable<Stamp&, T&, const model::DateTime&>
  platform::Result<T> create(const platform::Context& ctx, const std::string& workspaceID, T rec,
                             Stamp stamp) const {
    rec.ID = platform::newUUIDv4();
    rec.WorkspaceID = workspaceID;
    rec.CreatedAt = model::DateTime::nowUTC(*clock_);
    rec.UpdatedAt = rec.CreatedAt;
    stamp(rec, rec.CreatedAt);
    if (auto r = crud_.createWithDefaults(ctx, rec); !r) return platform::fail(r.error());
    return rec;
  }

  // The record id of the workspace; none when the workspace has no such record.
  platform::Result<std::optional<T>> find(const platform::Context& ctx, const std::string& workspaceID,
                                          const std::string& id) const {
    return model::inUTC(platform::orm::optionalRecord(
        crud_.mapper().findOne(crud_.db(), ctx, "WHERE workspace_id = ? AND id = ?", {workspaceID, id})));
  }

  // A record find() gave, changed: updated_at now and every column written
  // back, so of two overlapping updates the later wins whole.
  platform::Result<T> save(const platform::Context& ctx, T rec) const {
    return save(ctx, std::move(rec), [](T&, const model::DateTime&) {});
  }

  // Writes only the named columns of rec, and updated_at (now), into its
  // row, so a change another request made meanwhile to the other columns
  // stays. The row as stored afterwards; none when it is gone.
  platform::Result<std::optional<T>> saveColumns(const platform::Context& ctx, T rec,
                                                 std::initializer_list<std::string_view> columns) const {
    rec.UpdatedAt = model::DateTime::nowUTC(*clock_);
    std::vector<std::string_view> names(columns);
    names.push_back("updated_at");
    if (auto r = crud_.mapper().updateColumns(crud_.db(), ctx, rec, names); !r) return platform::fail(r.error());
    return find(ctx, rec.WorkspaceID, rec.ID);
  }

  // As save, with stamp(rec, now) run once updated_at is set: for the
  // record's other times of the same instant (an order's completion).
  template <class Stamp>
    requires std::invocable<Stamp&, T&, const model::DateTime&>
  platform::Result<T> save(const platform::Context& ctx, T rec, Stamp stamp) const {
    rec.UpdatedAt = model::DateTime::nowUTC(*clock_);
    stamp(rec, rec.UpdatedAt);
    if (auto r = crud_.upsert(ctx, rec); !r) return platform::fail(r.error());
    return rec;
  }

 private:
  // The list's WHERE and ORDER BY, its values put in params.
  static platform::Result<std::string> listTail(const std::string& workspaceID, const std::vector<ListFilter>& filters,
                                                std::string_view newestBy, platform::orm::Params& params) {
    // Columns are named by code, never by a request; a slip fails loudly.
    auto noColumn = [](std::string_view column) {
      return platform::fail(
          platform::errorf("list %s: no column %s", std::string(T::TableName()), std::string(column)));
    };
    std::string tail = "WHERE workspace_id = ?";
    params.emplace_back(workspaceID);
    for (const ListFilter& f : filters) {
      if (f.value.empty()) continue;
      if (!platform::orm::schemaOf<T>().column(f.column)) return noColumn(f.column);
      tail += " AND " + platform::orm::quoteIdentifier(f.column) + " = ?";
      params.emplace_back(f.value);
    }
    if (!platform::orm::schemaOf<T>().column(newestBy)) return noColumn(newestBy);
    tail += " ORDER BY " + platform::orm::quoteIdentifier(newestBy) + " DESC, rowid DESC";
    return tail;
  }

  platform::orm::Crud<T> crud_;
  std::shared_ptr<const platform::WallClock> clock_;
};

// Hands out the store of any workspace record family over the one database
// and clock, so a new family needs no wiring of its own.
class RecordStores {
 public:
  RecordStores(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : db_(std::move(db)), clock_(std::move(clock)) {}

  template <WorkspaceRecord T>
  WorkspaceRecords<T> of() const {
    return WorkspaceRecords<T>(db_, clock_);
  }

 private:
  std::shared_ptr<platform::orm::Db> db_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace orbilune::repository
