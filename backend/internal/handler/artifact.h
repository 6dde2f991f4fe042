#pragma once
// A project's artifact records (list, register, delete) and the output
// folders of its sandbox, at /api/projects/:projectId/...

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "internal/handler/directories.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::config {
class DevTeamStore;
}
namespace orbilune::repository {
class ProjectArtifactRepository;
class ProjectAgentRepository;
}

namespace orbilune::handler {

struct HandlerDeps;

inline constexpr std::string_view kDefaultArtifactCategory = "其他";
inline constexpr std::array<std::string_view, 6> kArtifactCategories = {"文档", "代码", "设计稿",
                                                                        "数据", "报告", "其他"};

class ArtifactHandler {
 public:
  ArtifactHandler(std::shared_ptr<repository::ProjectArtifactRepository> repo,
                  std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo,
                  std::shared_ptr<const config::DevTeamStore> devTeams,
                  DirectorySources dirs = DirectorySources::process());

  // GET /api/projects/:projectId/artifacts: newest first.
  platform::Result<void> ListArtifacts(platform::http::Ctx& c) const;
  // POST /api/projects/:projectId/artifacts, JSON or a multipart form.
  platform::Result<void> CreateArtifact(platform::http::Ctx& c) const;
  // DELETE /api/projects/:projectId/artifacts/:id: the record only, never
  // the file; a record of another project is not found.
  platform::Result<void> DeleteArtifact(platform::http::Ctx& c) const;
  // GET /api/projects/:projectId/artifact-output-folders
  platform::Result<void> ListArtifactOutputFolders(platform::http::Ctx& c) const;

  // The sandbox of the team of the project's first agent, else the
  // artifact base directory itself. Never fails.
  std::string resolveTeamSandboxDir(const platform::Context& ctx, const std::string& projectID) const;

 private:
  const std::shared_ptr<repository::ProjectArtifactRepository> repo_;
  const std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo_;
  const std::shared_ptr<const config::DevTeamStore> devTeams_;
  const DirectorySources dirs_;
};

std::shared_ptr<ArtifactHandler> NewArtifactHandler(std::shared_ptr<repository::ProjectArtifactRepository> repo,
                                                    std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo,
                                                    std::shared_ptr<const config::DevTeamStore> devTeams,
                                                    DirectorySources dirs = DirectorySources::process());

void registerArtifactRoutes(platform::http::Router& router, const HandlerDeps& deps);

}  // namespace orbilune::handler
