/*
 * Answers requests for the comments recorded under a workspace's publish jobs. Listing and
 * patching run entirely on the record family, creation runs through the family with the comment
 * service's create plugged in, and drafting a reply goes to the service alone. The handler
 * therefore holds both a family object over the comment store and a share of the service, and
 * registration adds routes only when both are there.
 */
#include "internal/handler/saas_platform_comments.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_platform_comments_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/platform_comments.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSPlatformCommentsHandler {
 public:
  SaaSPlatformCommentsHandler(const repository::RecordStores& stores,
                              std::shared_ptr<const service::workspace::delivery::PlatformCommentService> comments);

  // /api/saas/workspaces/:workspaceId/platform-comments and /platform-comments/:commentId
  platform::Result<void> ListPlatformComments(platform::http::Ctx& c) const;
  platform::Result<void> CreatePlatformComment(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePlatformComment(platform::http::Ctx& c) const;
  // .../platform-comments/generate-reply
  platform::Result<void> GenerateCommentReply(platform::http::Ctx& c) const;

 private:
  // The methods dereference this without a check, relying on the registration below to build the
  // handler only when the service exists.
  std::shared_ptr<const service::workspace::delivery::PlatformCommentService> service_;
  family::RecordFamilyRoutes<PlatformCommentFamily> comments_;
};

}  // namespace

SaaSPlatformCommentsHandler::SaaSPlatformCommentsHandler(
    const repository::RecordStores& stores,
    std::shared_ptr<const workspace::delivery::PlatformCommentService> comments)
    : service_(std::move(comments)), comments_(stores.of<model::PlatformComment>()) {}

Result<void> SaaSPlatformCommentsHandler::ListPlatformComments(http::Ctx& c) const { return comments_.list(c); }

// The family takes the service's create as a member function because a comment's platform is not
// in the request: it comes from the publish job the comment names, which the family's own field
// table cannot supply.
Result<void> SaaSPlatformCommentsHandler::CreatePlatformComment(http::Ctx& c) const {
  return comments_.answerCreate(c, *service_, &workspace::delivery::PlatformCommentService::create);
}

// A patch that sets reply_status to "replied" also stamps the reply time, through the family's
// stampUpdated. Only an unset time is filled, so a comment moved away from "replied" and back
// keeps its first instant.
Result<void> SaaSPlatformCommentsHandler::UpdatePlatformComment(http::Ctx& c) const {
  return comments_.update(c, "commentId");
}

Result<void> SaaSPlatformCommentsHandler::GenerateCommentReply(http::Ctx& c) const {
  auto req = bindBody<GenerateCommentReplyRequest>(c, "handler.GenerateCommentReplyRequest");
  // A binding error is passed on as it came, while a service error below is first turned into an
  // answer by failure().
  if (!req) return platform::fail(req.error());
  auto reply = service_->generateReply(c.context(), workspaceIdOf(c), *req);
  if (!reply) return platform::fail(failure(reply.error()));
  return answerDataRecord(c, 200, *reply);
}

void registerSaaSPlatformCommentRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.platformComments) return;
  const auto h = std::make_shared<const SaaSPlatformCommentsHandler>(*services.records, services.platformComments);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "platform-comments", &SaaSPlatformCommentsHandler::ListPlatformComments);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "platform-comments", &SaaSPlatformCommentsHandler::CreatePlatformComment);
  addWorkspaceRoute(router, services, h, Access::member, "PATCH", "platform-comments/:commentId",
                    &SaaSPlatformCommentsHandler::UpdatePlatformComment);
  // Drafting uses the language model, so this route is added through addModelRoute, unlike the
  // three record routes above.
  addModelRoute(router, services, h, Access::member, "POST", "platform-comments/generate-reply",
                &SaaSPlatformCommentsHandler::GenerateCommentReply);
}

}  // namespace orbilune::handler
