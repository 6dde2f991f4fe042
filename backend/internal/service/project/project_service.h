#pragma once
// The projects of the database and their sandboxes: a directory per
// project below the sandbox base, holding input, output, temp and backup.
// The base is fixed when the service is built; a later change of the
// configured sandbox directory counts for projects after the next start.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/project.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class ProjectRepository;
}

namespace orbilune::service::project {

// What an update changes: the project's name and description, where an
// empty text keeps what the project has.
struct ProjectChange : model::Project {};

class ProjectService {
 public:
  // sandboxBase as configured, possibly relative to the working directory.
  ProjectService(std::shared_ptr<repository::ProjectRepository> repo, std::string sandboxBase);

  const std::string& SandboxBase() const { return sandboxBase_; }

  // Newest first.
  platform::Result<std::vector<model::Project>> List(const platform::Context& ctx) const;
  platform::Result<std::optional<model::Project>> Get(const platform::Context& ctx, const std::string& id) const;
  // Stores the project under a new UUID, then makes its sandbox. A sandbox
  // that cannot be made fails as "failed to create sandbox: <reason>" and
  // the stored row stays.
  platform::Result<model::Project> Create(const platform::Context& ctx, std::string name,
                                          std::string description) const;
  // None: no such project.
  platform::Result<std::optional<model::Project>> Update(const platform::Context& ctx, const std::string& id,
                                                         ProjectChange change) const;
  // Deletes the row, then the sandbox with everything in it (a failed
  // removal is not reported). False: no such project. A failed delete of
  // the row leaves the sandbox alone.
  platform::Result<bool> Delete(const platform::Context& ctx, const std::string& id) const;

  // The project's sandbox: the base joined with the id.
  std::filesystem::path sandboxDir(const std::string& id) const;
  // input, output, temp and backup in that order, each with its missing
  // parents (0755); the first that cannot be made ends it.
  platform::Result<void> createSandboxDirectories(const std::string& id) const;
  // Removes the sandbox; errors, a missing directory among them, are ignored.
  void removeSandboxDirectories(const std::string& id) const;

 private:
  const std::shared_ptr<repository::ProjectRepository> repo_;
  const std::string sandboxBase_;
};

}  // namespace orbilune::service::project
