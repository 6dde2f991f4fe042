#include "internal/handler/saas_content_generate.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/model/agent_role.h"
#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_plan.h"
#include "internal/model/persona_profile.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/social_ops_text.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

struct GenerateContentRequest {
  std::string BrandID;
  std::string PlanID;
  std::string RoleID;
  std::string Kind;  // "post" when empty
  std::string Direction;

  static constexpr auto fields() {
    namespace json = platform::json;
    using G = GenerateContentRequest;
    return std::tuple{json::field("brand_id", &G::BrandID), json::field("plan_id", &G::PlanID),
                      json::field("role_id", &G::RoleID), json::field("kind", &G::Kind),
                      json::field("direction", &G::Direction)};
  }
};


std::string draftPrompt(const model::Brand& brand, const model::ContentPlan& plan, const std::string& kind,
                        const model::AgentRole& role, const model::PersonaProfile& persona,
                        const std::string& direction) {
  std::string p =
      "You are OrbiLune's social content production agent. Create a Chinese draft that can enter human review.\n";
  p += "\nBrand name: " + brand.Name;
  p += "\nBrand positioning: " + brand.Positioning;
  p += "\nTarget audience: " + brand.Audience;
  p += "\nPublishing platform: " + plan.Platform;
  p += "\nContent type: " + kind;
  p += "\nTopic title: " + plan.Title;
  p += "\nContent goal: " + plan.Goal;
  p += "\nAgent name: " + role.Name;
  p += "\nAgent responsibility: " + role.Description;
  p += "\nPersona style: " + persona.Style;
  p += "\nPersona expertise: " + persona.Expertise;
  p += "\nPersona boundaries: " + persona.Boundaries;
  p += "\nAdditional direction: " + direction;
  p += "\n\nPlease output these sections:\nTitle:\nCover copy:\nBody or script:\nStoryboard or paragraph outline:\n"
       "Tags:\nPublishing notes:";
  p += "\n\nRequirements: fit the platform tone, keep information density high, avoid empty slogans, and do not "
       "promise unverifiable data.";
  return p;
}

// The first of the labels that has a line in text gives its value. The
// model may answer with the English section names it was asked for or with
// their Chinese words.
std::string labeled(const std::string& text, std::initializer_list<std::string_view> labels) {
  for (std::string_view label : labels) {
    if (std::string v = workspace::delivery::extractLabeledLine(text, label); !v.empty()) return v;
  }
  return "";
}

class SaaSContentGenerateHandler {
 public:
  SaaSContentGenerateHandler(const repository::RecordStores& stores,
                             std::shared_ptr<const service::workspace::model::UsageRecorder> usage,
                             std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm);

  // POST /api/saas/workspaces/:workspaceId/content-assets/generate
  platform::Result<void> GenerateContentAsset(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::model::UsageRecorder> usage_;
  std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm_;
  repository::WorkspaceRecords<model::Brand> brands_;
  repository::WorkspaceRecords<model::ContentPlan> plans_;
  repository::WorkspaceRecords<model::ContentAsset> assets_;
  repository::WorkspaceRecords<model::AgentRole> roles_;
  repository::WorkspaceRecords<model::PersonaProfile> personas_;
};

}  // namespace

SaaSContentGenerateHandler::SaaSContentGenerateHandler(const repository::RecordStores& stores,
                                                       std::shared_ptr<const workspace::model::UsageRecorder> usage,
                                                       std::shared_ptr<const workspace::model::WorkspaceLLM> llm)
    : usage_(std::move(usage)),
      llm_(std::move(llm)),
      brands_(stores.of<model::Brand>()),
      plans_(stores.of<model::ContentPlan>()),
      assets_(stores.of<model::ContentAsset>()),
      roles_(stores.of<model::AgentRole>()),
      personas_(stores.of<model::PersonaProfile>()) {}

Result<void> SaaSContentGenerateHandler::GenerateContentAsset(http::Ctx& c) const {
  auto req = bindBody<GenerateContentRequest>(c, "handler.GenerateContentRequest");
  if (!req) return platform::fail(req.error());
  if (req->BrandID.empty() || req->PlanID.empty()) {
    return platform::fail(refuse(400, "brand_id and plan_id are required"));
  }
  const std::string kind = req->Kind.empty() ? "post" : req->Kind;
  const std::string workspaceID = workspaceIdOf(c);
  const platform::Context& ctx = c.context();

  auto brand = brands_.find(ctx, workspaceID, req->BrandID);
  if (!brand || !*brand) return platform::fail(refuse(404, "brand not found"));
  // The plan need not be the brand's.
  auto plan = plans_.find(ctx, workspaceID, req->PlanID);
  if (!plan || !*plan) return platform::fail(refuse(404, "content plan not found"));

  // A role or persona that cannot be read leaves its prompt lines empty.
  model::AgentRole role;
  model::PersonaProfile persona;
  if (!req->RoleID.empty()) {
    if (auto found = roles_.find(ctx, workspaceID, req->RoleID); found && *found) role = std::move(**found);
    if (!role.PersonaID.empty()) {
      if (auto found = personas_.find(ctx, workspaceID, role.PersonaID); found && *found) {
        persona = std::move(**found);
      }
    }
  }

  const std::string task = workspace::delivery::isVideoContentType(kind) ? "short_video" : "copywriting";
  auto out = llm_->generateTextForTask(ctx, workspaceID, task,
                                       draftPrompt(**brand, **plan, kind, role, persona, req->Direction));
  if (!out) return platform::fail(generationFailure(out.error(), kAIModelNotConfigured));

  model::ContentAsset asset;
  asset.BrandID = (*brand)->ID;
  asset.PlanID = (*plan)->ID;
  asset.Title = labeled(out->text, {"Title", "标题"});
  if (asset.Title.empty()) asset.Title = (*plan)->Title;
  asset.Outline = out->text;
  asset.Body = out->text;
  asset.CoverText = labeled(out->text, {"Cover copy", "封面文案", "封面"});
  if (asset.CoverText.empty()) asset.CoverText = (*plan)->Title;
  if (!(*brand)->Name.empty() && asset.CoverText == (*plan)->Title) {
    asset.CoverText = (*brand)->Name + " | " + (*plan)->Title;
  }
  asset.Tags = (*plan)->Platform + "," + (*plan)->ContentType + "," + (*brand)->Name;
  asset.Status = "draft";
  auto stored = assets_.create(ctx, workspaceID, std::move(asset));
  if (!stored) return platform::fail(failure(stored.error()));

  usage_->recordUsage(ctx, workspaceID, std::string(workspace::model::kUsageAIExecution), 1, stored->ID,
                      out->usageMetadata());
  return answerDataRecord(c, 201, *stored);
}

void registerSaaSContentGenerateRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.usage || !services.workspaceLLM) return;
  const auto h = std::make_shared<const SaaSContentGenerateHandler>(*services.records,
                                                                    services.usage, services.workspaceLLM);
  addModelRoute(router, services, h, Access::member,
                "POST", "content-assets/generate", &SaaSContentGenerateHandler::GenerateContentAsset);
}

}  // namespace orbilune::handler
