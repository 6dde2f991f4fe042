#pragma once
// Column mappings of the repository records, shared by the repositories
// that read the same table (agents are also read through memberships and
// skill assignments).

#include <optional>
#include <string>

#include "internal/repository/records.h"
#include "pkg/platform/error.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/orm/mapper.h"

namespace orbilune::repository {

const platform::orm::Mapper<Agent>& agentMapper();
const platform::orm::Mapper<Project>& projectMapper();
const platform::orm::Mapper<Task>& taskMapper();
const platform::orm::Mapper<Skill>& skillMapper();
const platform::orm::Mapper<SandboxFile>& sandboxFileMapper();
const platform::orm::Mapper<ProjectArtifact>& projectArtifactMapper();

// A lookup result where "record not found" means no record and no error.
template <class T>
platform::Result<std::optional<T>> optionalRecord(platform::Result<T> found) {
  if (found) return std::optional<T>(std::move(*found));
  if (platform::is(found.error(), platform::orm::ErrRecordNotFound())) return std::optional<T>();
  return platform::fail(found.error());
}

// The whole-record Update: overwrite by key, else insert. An empty id is a
// plain insert, so a second record under '' fails on the primary key.
template <class T>
platform::Result<void> saveRecord(platform::orm::Executor& db, const platform::Context& ctx,
                                  const platform::orm::Mapper<T>& mapper, const T& rec,
                                  const std::string& id) {
  return id.empty() ? mapper.insert(db, ctx, rec) : mapper.save(db, ctx, rec);
}

// The one integer of a COUNT(*) query.
platform::Result<int64_t> countRows(platform::orm::Executor& db, const platform::Context& ctx,
                                    std::string_view sql, const platform::orm::Params& params);

}  // namespace orbilune::repository
