/*
 * Checks the whole form first, then runs the same find-or-create step for the brand, the plan and
 * the playbook. Each step lists the workspace's records, compares one text field with the
 * requested name and inserts only when nothing matches. The brand has to come first because its
 * stored ID both narrows the search for plans and goes into a new plan. The first error ends the
 * run and is returned in place of a partial result.
 */
#include "internal/service/workspace/delivery/delivery_bootstrap.h"

#include <optional>
#include <utility>
#include <vector>

#include "internal/errors/refusal.h"
#include "internal/repository/record_family.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

namespace {

// The first of the records (newest first) whose text, trimmed, is wanted.
template <class T>
std::optional<T> firstNamed(std::vector<T> records, std::string T::*text, const std::string& wanted) {
  // The list's order decides between duplicates: the first match wins, which is the newest. The
  // vector is this function's own copy, so the match can be moved out.
  for (T& r : records) {
    // Only the stored side is trimmed here, so wanted must arrive trimmed. Case counts: "Acme"
    // does not match "acme".
    if (platform::trimSpace(r.*text) == wanted) return std::move(r);
  }
  return std::nullopt;
}

// The first matching record of the list, else rec stored as a new one.
template <class T>
platform::Result<T> findOrCreate(const repository::WorkspaceRecords<T>& store, const platform::Context& ctx,
                                 const std::string& workspaceID, const std::vector<repository::ListFilter>& filters,
                                 std::string T::*text, const std::string& wanted, T rec) {
  auto rows = store.list(ctx, workspaceID, filters);
  // A failed list must not fall through to create, or a read error would insert a duplicate of a
  // record that already exists.
  if (!rows) return platform::fail(rows.error());
  if (auto found = firstNamed(std::move(*rows), text, wanted)) return std::move(*found);
  // The caller builds rec before the lookup; it is simply dropped when a match was found.
  return store.create(ctx, workspaceID, std::move(rec));
}

}  // namespace

platform::Result<DeliveryBootstrapResult> bootstrapDelivery(const repository::RecordStores& stores,
                                                            const platform::Context& ctx,
                                                            const std::string& workspaceID,
                                                            DeliveryBootstrapRequest req) {
  using R = DeliveryBootstrapRequest;
  // Every used field; the lead's channel and intent level are not.
  for (std::string R::*f : {&R::BrandName, &R::Platform, &R::BrandPositioning, &R::BrandAudience, &R::PlanTitle,
                            &R::PlanPlatform, &R::PlanContentType, &R::PlanGoal, &R::PlaybookName,
                            &R::PlaybookScenario, &R::PlaybookSteps, &R::LeadNickname, &R::ServiceOffer,
                            &R::LeadContext}) {
    // Trimming comes before the check below, so a field of spaces counts as empty. It also gives
    // findOrCreate the trimmed names it compares with, and new records are stored without outer
    // spaces.
    req.*f = std::string(platform::trimSpace(req.*f));
  }

  // The order here is the order of names in the error text. The plan's platform and content type
  // and the playbook's scenario are trimmed above but may stay empty, so they are not listed.
  const std::pair<std::string_view, std::string R::*> required[] = {
      {"brand_name", &R::BrandName},         {"platform", &R::Platform},
      {"brand_positioning", &R::BrandPositioning}, {"brand_audience", &R::BrandAudience},
      {"plan_title", &R::PlanTitle},         {"plan_goal", &R::PlanGoal},
      {"playbook_name", &R::PlaybookName},   {"playbook_steps", &R::PlaybookSteps},
      {"lead_nickname", &R::LeadNickname},   {"lead_context", &R::LeadContext},
      {"service_offer", &R::ServiceOffer}};
  std::string missing;
  for (const auto& [name, member] : required) {
    if (!(req.*member).empty()) continue;
    // The first name gets a space after the colon, later ones a comma: with brand_name and
    // plan_goal empty the text ends in ": brand_name, plan_goal".
    missing += missing.empty() ? " " : ", ";
    missing += name;
  }
  // Nothing has been read or stored yet, so a refused request leaves the workspace as it was.
  if (!missing.empty()) return platform::fail(errors::badInput("missing required fields:" + missing));

  DeliveryBootstrapResult out;
  auto brand = findOrCreate(stores.of<orbilune::model::Brand>(), ctx, workspaceID, {}, &orbilune::model::Brand::Name,
                            req.BrandName,
                            orbilune::model::Brand{.Name = req.BrandName,
                                                   .Platform = req.Platform,
                                                   .Positioning = req.BrandPositioning,
                                                   .Audience = req.BrandAudience});
  if (!brand) return platform::fail(brand.error());
  // From here on out.brand.ID is the ID of the stored record, whether found or just created; the
  // plan step depends on it.
  out.brand = std::move(*brand);

  // Only a plan of this brand counts: one of the same title under another is not reused.
  auto plan = findOrCreate(stores.of<orbilune::model::ContentPlan>(), ctx, workspaceID, {{"brand_id", out.brand.ID}},
                           &orbilune::model::ContentPlan::Title, req.PlanTitle,
                           orbilune::model::ContentPlan{.BrandID = out.brand.ID,
                                                        .Title = req.PlanTitle,
                                                        .Platform = req.PlanPlatform,
                                                        .ContentType = req.PlanContentType,
                                                        .Source = "ai",
                                                        .Goal = req.PlanGoal,
                                                        .Status = "active"});
  if (!plan) return platform::fail(plan.error());
  out.plan = std::move(*plan);

  // A playbook is the workspace's, whatever brand the request names.
  auto playbook = findOrCreate(
      stores.of<orbilune::model::Playbook>(), ctx, workspaceID, {}, &orbilune::model::Playbook::Name, req.PlaybookName,
      orbilune::model::Playbook{
          .Name = req.PlaybookName, .Scenario = req.PlaybookScenario, .Steps = req.PlaybookSteps, .Status = "active"});
  if (!playbook) return platform::fail(playbook.error());
  out.playbook = std::move(*playbook);
  return out;
}

}  // namespace orbilune::service::workspace::delivery
