#pragma once
// The video production routes: the skill catalog, the video factory, and the
// video tasks with their stage reviews.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class TrendContentService;
class VideoFactoryService;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSVideoHandler {
 public:
  SaaSVideoHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                   std::shared_ptr<const service::workspace::VideoFactoryService> videos,
                   std::shared_ptr<const service::workspace::TrendContentService> content);

  platform::Result<void> GetVideoSkillCatalog(platform::http::Ctx& c) const;
  platform::Result<void> GenerateVideoFactory(platform::http::Ctx& c) const;
  platform::Result<void> ListVideoTasks(platform::http::Ctx& c) const;
  platform::Result<void> GetVideoTask(platform::http::Ctx& c) const;
  platform::Result<void> ReviewVideoTaskStage(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::VideoFactoryService> videos_;
  std::shared_ptr<const service::workspace::TrendContentService> content_;
};

// The five routes, reachable by remote peers; none without the workspace
// services.
void registerSaaSVideoRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
