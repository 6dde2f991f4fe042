#pragma once
// Readers' comments under a workspace's published posts, recorded by a
// client per publish job: listed (?publish_job_id=, ?reply_status=), created,
// updated, and answered with a reply the model drafts for a person to
// review. A drafted reply records one "ai_execution" usage event.

#include <memory>
#include <string>

#include "internal/handler/record_family.h"
#include "internal/handler/saas_platform_comments_wire.h"
#include "internal/model/publish_job.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class RecordStores;
class UsageRecorder;
class WorkspaceAccess;
class WorkspaceLLM;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSPlatformCommentsHandler {
 public:
  SaaSPlatformCommentsHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                              const service::workspace::RecordStores& stores,
                              std::shared_ptr<const service::workspace::UsageRecorder> usage,
                              std::shared_ptr<const service::workspace::WorkspaceLLM> llm);

  // /api/saas/workspaces/:workspaceId/platform-comments and /platform-comments/:commentId
  platform::Result<void> ListPlatformComments(platform::http::Ctx& c) const;
  platform::Result<void> CreatePlatformComment(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePlatformComment(platform::http::Ctx& c) const;
  // .../platform-comments/generate-reply
  platform::Result<void> GenerateCommentReply(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::UsageRecorder> usage_;
  std::shared_ptr<const service::workspace::WorkspaceLLM> llm_;
  family::RecordFamilyRoutes<PlatformCommentFamily> comments_;
  service::workspace::WorkspaceRecords<model::PublishJob> jobs_;
};

// The model's instructions for a reply to comment under the post titled
// postTitle, lines joined by line feeds and none at the end.
std::string commentReplyPrompt(const model::PlatformComment& comment, const std::string& postTitle,
                               const std::string& goal);

// The four comment routes, reachable by remote peers; none without the
// workspace services.
void registerSaaSPlatformCommentRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
