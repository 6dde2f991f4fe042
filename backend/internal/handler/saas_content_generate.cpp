/*
 * Turns a POST into a model-written content asset: the body is bound, the draft service writes and
 * stores the asset, and the result goes back with status 201.
 */
#include "internal/handler/saas_content_generate.h"

#include <memory>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/delivery/content_drafts.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

using GenerateContentRequest = workspace::delivery::ContentDraftRequest;

class SaaSContentGenerateHandler {
 public:
  explicit SaaSContentGenerateHandler(std::shared_ptr<const service::workspace::delivery::ContentDraftService> drafts);

  // POST /api/saas/workspaces/:workspaceId/content-assets/generate
  platform::Result<void> GenerateContentAsset(platform::http::Ctx& c) const;

 private:
  // Dereferenced on each request without a check; the register function tests it before building
  // the handler.
  std::shared_ptr<const service::workspace::delivery::ContentDraftService> drafts_;
};

}  // namespace

SaaSContentGenerateHandler::SaaSContentGenerateHandler(
    std::shared_ptr<const workspace::delivery::ContentDraftService> drafts)
    : drafts_(std::move(drafts)) {}

Result<void> SaaSContentGenerateHandler::GenerateContentAsset(http::Ctx& c) const {
  // Binding comes first, so a malformed body is refused before any model is asked. Its error is
  // already an answer and is returned as it is, whereas the service's error below must go through
  // failure().
  auto req = bindBody<GenerateContentRequest>(c, "handler.GenerateContentRequest");
  if (!req) return platform::fail(req.error());
  auto asset = drafts_->draftAsset(c.context(), workspaceIdOf(c), *req);
  if (!asset) return platform::fail(failure(asset.error()));
  return answerDataRecord(c, 201, *asset);
}

void registerSaaSContentGenerateRoutes(http::Router& router, const Services& services) {
  // The record stores are not required here, unlike for the plain asset routes, because the
  // handler reaches storage only through the draft service.
  if (!services.workspaceAccess || !services.contentDrafts) return;
  const auto h = std::make_shared<const SaaSContentGenerateHandler>(services.contentDrafts);
  // Registered with addModelRoute, not the addWorkspaceRoute used for plain record routes, since
  // this request waits on a model.
  addModelRoute(router, services, h, Access::member,
                "POST", "content-assets/generate", &SaaSContentGenerateHandler::GenerateContentAsset);
}

}  // namespace orbilune::handler
