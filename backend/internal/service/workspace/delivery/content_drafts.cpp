/*
 * Stores content plans and has the model write draft assets for them. A draft request is checked,
 * its brand and plan are loaded, an optional role and that role's persona are added, and the
 * resulting prompt goes to the model. The answer is then searched for labelled lines to fill the
 * asset's title and cover, and kept whole as its body. Usage is recorded only after a record is
 * stored, under that record's ID.
 */
#include "internal/service/workspace/delivery/content_drafts.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/delivery/social_ops_text.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::ContentAsset;
using orbilune::model::ContentPlan;
using platform::Result;

namespace {

// Empty values leave their labels in place with nothing after them, which is how a draft without a
// role or persona is prompted.
std::string draftPrompt(const orbilune::model::Brand& brand, const ContentPlan& plan, const std::string& kind,
                        const orbilune::model::AgentRole& role, const orbilune::model::PersonaProfile& persona,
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
  // The asset's title and cover are later found by the names "Title" and "Cover copy", so renaming
  // either section here means changing the labels in draftedAsset too.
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
  // Order is precedence: the English label wins when both have a value, and a label whose value is
  // empty is passed over for the next.
  for (std::string_view label : labels) {
    if (std::string v = extractLabeledLine(text, label); !v.empty()) return v;
  }
  return "";
}

// The asset of a draft for the brand and plan.
ContentAsset draftedAsset(const orbilune::model::Brand& brand, const ContentPlan& plan, const std::string& text) {
  ContentAsset asset;
  asset.BrandID = brand.ID;
  asset.PlanID = plan.ID;
  asset.Title = labeled(text, {"Title", "标题"});
  if (asset.Title.empty()) asset.Title = plan.Title;
  // Outline and body both hold the full answer, labels included; it is not split into sections.
  asset.Outline = text;
  asset.Body = text;
  asset.CoverText = labeled(text, {"Cover copy", "封面文案", "封面"});
  if (asset.CoverText.empty()) asset.CoverText = plan.Title;
  // Covers both the fallback above and a model that merely repeated the plan's title: brand "Moss"
  // and plan "Spring Tea" give "Moss | Spring Tea". Any other cover text is kept as it is.
  if (!brand.Name.empty() && asset.CoverText == plan.Title) asset.CoverText = brand.Name + " | " + plan.Title;
  // The content type here is the plan's, while the prompt uses the kind from the request. An empty
  // part still leaves its comma.
  asset.Tags = plan.Platform + "," + plan.ContentType + "," + brand.Name;
  asset.Status = "draft";
  return asset;
}

}  // namespace

ContentDraftService::ContentDraftService(ModelWork work)
    : work_(std::move(work)),
      brands_(work_.records->of<orbilune::model::Brand>()),
      plans_(work_.records->of<ContentPlan>()),
      assets_(work_.records->of<ContentAsset>()),
      roles_(work_.records->of<orbilune::model::AgentRole>()),
      personas_(work_.records->of<orbilune::model::PersonaProfile>()) {}

// The plan is counted only if it was stored, and the caller gets the store's own result either
// way.
Result<ContentPlan> ContentDraftService::createPlan(const platform::Context& ctx, const std::string& workspaceID,
                                                    ContentPlan plan) const {
  auto stored = plans_.create(ctx, workspaceID, std::move(plan));
  if (stored) work_.count(ctx, workspaceID, workspace::model::kUsageContentPlan, stored->ID, "");
  return stored;
}

Result<ContentAsset> ContentDraftService::draftAsset(const platform::Context& ctx, const std::string& workspaceID,
                                                     const ContentDraftRequest& req) const {
  static const platform::Error kNoIDs = errors::badInput("brand_id and plan_id are required");
  static const platform::Error kNoBrand = errors::notFound("brand not found");
  static const platform::Error kNoPlan = errors::notFound("content plan not found");
  if (req.BrandID.empty() || req.PlanID.empty()) return platform::fail(kNoIDs);
  // The default applies to this draft's prompt and task choice; the plan is not altered.
  const std::string kind = req.Kind.empty() ? "post" : req.Kind;

  auto brand = brands_.find(ctx, workspaceID, req.BrandID);
  if (!brand || !*brand) return platform::fail(kNoBrand);
  auto plan = plans_.find(ctx, workspaceID, req.PlanID);
  if (!plan || !*plan) return platform::fail(kNoPlan);

  orbilune::model::AgentRole role;
  orbilune::model::PersonaProfile persona;
  // The role is optional: an unknown or unreadable one leaves the default, whose empty PersonaID
  // then skips the persona lookup. The persona can be reached only through the role.
  if (!req.RoleID.empty()) {
    if (auto found = roles_.find(ctx, workspaceID, req.RoleID); found && *found) role = std::move(**found);
    if (!role.PersonaID.empty()) {
      if (auto found = personas_.find(ctx, workspaceID, role.PersonaID); found && *found) {
        persona = std::move(**found);
      }
    }
  }

  // The task name handed to the model call depends on the kind alone, so a request without a kind
  // is drafted as "post" whatever the plan's content type says.
  const std::string task = isVideoContentType(kind) ? "short_video" : "copywriting";
  auto out = work_.llm->generateTextForTask(ctx, workspaceID, task,
                                            draftPrompt(**brand, **plan, kind, role, persona, req.Direction));
  // Nothing has been written yet, so a failed generation leaves no asset and no usage event
  // behind.
  if (!out) return platform::fail(draftFailure(out.error()));

  auto stored = assets_.create(ctx, workspaceID, draftedAsset(**brand, **plan, out->text));
  if (!stored) return platform::fail(stored.error());
  // The text was only read to build the asset, so out is still whole and can supply its usage
  // metadata.
  work_.recordAIExecution(ctx, workspaceID, stored->ID, out->usageMetadata());
  return stored;
}

}  // namespace orbilune::service::workspace::delivery
