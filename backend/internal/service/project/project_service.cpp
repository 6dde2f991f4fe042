/*
 * Keeps a database row and a directory tree for each project. Create stores the row and then makes
 * the directories; Delete removes the row and then the directories, so a database failure stops
 * either one before the disk is touched. Update changes the row alone. The methods share only the
 * repository and the sandbox base, both set when the service is built.
 */
#include "internal/service/project/project_service.h"

#include <array>
#include <string_view>
#include <utility>

#include "internal/repository/project_repository.h"
#include "internal/service/common/path_text.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/text.h"

namespace orbilune::service::project {

namespace {

using platform::Context;
using platform::Result;

constexpr std::array<std::string_view, 4> kSandboxSubdirs = {"input", "output", "temp", "backup"};
// Octal permission bits: full access for the owner, read and enter for everyone else.
constexpr unsigned kSandboxMode = 0755;

}  // namespace

ProjectService::ProjectService(std::shared_ptr<repository::ProjectRepository> repo, std::string sandboxBase)
    : repo_(std::move(repo)), sandboxBase_(std::move(sandboxBase)) {}

Result<std::vector<model::Project>> ProjectService::List(const Context& ctx) const { return repo_->List(ctx); }

Result<std::optional<model::Project>> ProjectService::Get(const Context& ctx, const std::string& id) const {
  return repo_->GetByID(ctx, id);
}

Result<model::Project> ProjectService::Create(const Context& ctx, std::string name, std::string description) const {
  // The id is made here, before the row is stored, because the same id then names the sandbox
  // directory.
  model::Project p{.ID = platform::newUUIDv4(), .Name = std::move(name), .Description = std::move(description)};
  if (auto stored = repo_->Create(ctx, p); !stored) return platform::fail(stored.error());
  if (auto made = createSandboxDirectories(p.ID); !made) {
    return platform::fail(platform::errorf("failed to create sandbox: %w", made.error()));
  }
  return p;
}

Result<std::optional<model::Project>> ProjectService::Update(const Context& ctx, const std::string& id,
                                                             ProjectChange change) const {
  auto found = repo_->GetByID(ctx, id);
  // Returned as it is, found already carries either the lookup's error or the empty result.
  if (!found || !*found) return found;
  // Starts from the stored project, so whatever the change does not set is written back unchanged.
  // Only the name and description are taken from the change; an ID set in it is ignored.
  model::Project p = std::move(**found);
  // An empty text can't clear a field: name "a" and description "b", changed with "" and "c",
  // become "a" and "c".
  if (!change.Name.empty()) p.Name = std::move(change.Name);
  if (!change.Description.empty()) p.Description = std::move(change.Description);
  if (auto stored = repo_->Update(ctx, p); !stored) return platform::fail(stored.error());
  return p;
}

Result<bool> ProjectService::Delete(const Context& ctx, const std::string& id) const {
  auto found = repo_->GetByID(ctx, id);
  if (!found) return platform::fail(found.error());
  if (!*found) return false;
  if (auto removed = repo_->Delete(ctx, id); !removed) return platform::fail(removed.error());
  removeSandboxDirectories(id);
  return true;
}

std::filesystem::path ProjectService::sandboxDir(const std::string& id) const {
  // The id is not checked here; the two methods below do that before they call it. A relative base
  // gives a relative path.
  return common::joinPath(sandboxBase_, id);
}

// Ids are made here as UUIDs; a row written by anything else must still
// never name a directory outside its own below the base.
Result<void> ProjectService::createSandboxDirectories(const std::string& id) const {
  if (!common::isPlainName(id)) return platform::fail(platform::errorf("invalid project id %q", id));
  const auto dir = sandboxDir(id);
  for (const auto sub : kSandboxSubdirs) {
    // Stops at the first failure; directories made before it stay.
    if (auto made = platform::fs::makeDirs(dir / sub, kSandboxMode, kSandboxMode); !made) return made;
  }
  return {};
}

void ProjectService::removeSandboxDirectories(const std::string& id) const {
  // Removal takes whatever path the join gives, so the name is checked first: under "/data/sb" an
  // empty id would mean the base itself, and ".." would mean "/data".
  if (!common::isPlainName(id)) return;
  (void)platform::fs::removeAll(sandboxDir(id));
}

}  // namespace orbilune::service::project
