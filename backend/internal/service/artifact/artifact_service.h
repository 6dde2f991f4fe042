#pragma once
// A project's artifact records (list, register, delete) and the output
// folders of its sandbox.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/project_artifact.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::config {
class DevTeamStore;
}
namespace orbilune::repository {
class ProjectArtifactRepository;
class ProjectAgentRepository;
}  // namespace orbilune::repository

namespace orbilune::service::artifact {

inline constexpr std::string_view kDefaultArtifactCategory = "其他";
inline constexpr std::array<std::string_view, 6> kArtifactCategories = {"文档", "代码", "设计稿",
                                                                        "数据", "报告", "其他"};

struct NewArtifact {
  std::string category;  // empty: the default category
  std::string name;
  std::string filePath;  // relative: under the project's directory in the base
  std::string description;
  std::string creator;
};

struct OutputFolder {
  std::string name;
  std::string path;
  std::string updatedAt;  // RFC 3339 in the local zone
};

class ArtifactService {
 public:
  // baseDir gives the artifact base directory, worked out anew on every call.
  ArtifactService(std::shared_ptr<repository::ProjectArtifactRepository> repo,
                  std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo,
                  std::shared_ptr<const config::DevTeamStore> devTeams, std::function<std::string()> baseDir);

  // Newest first.
  platform::Result<std::vector<model::ProjectArtifact>> List(const platform::Context& ctx,
                                                             const std::string& projectID) const;
  // The stored record, with the file's size when it exists; a bad request
  // fails with a BadInput refusal (errors::Refusal).
  platform::Result<model::ProjectArtifact> Create(const platform::Context& ctx, const std::string& projectID,
                                                  NewArtifact req) const;
  // The record only, never the file; a record of another project is not
  // there. False: not found.
  platform::Result<bool> Delete(const platform::Context& ctx, const std::string& projectID,
                                const std::string& id) const;
  // The directories under the project's sandbox's "output"; none when it does not exist.
  platform::Result<std::vector<OutputFolder>> OutputFolders(const platform::Context& ctx,
                                                            const std::string& projectID) const;

  // The sandbox of the team of the project's first agent, else the
  // artifact base directory itself. Never fails.
  std::string resolveTeamSandboxDir(const platform::Context& ctx, const std::string& projectID) const;

 private:
  const std::shared_ptr<repository::ProjectArtifactRepository> repo_;
  const std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo_;
  const std::shared_ptr<const config::DevTeamStore> devTeams_;
  const std::function<std::string()> baseDir_;
};

}  // namespace orbilune::service::artifact
