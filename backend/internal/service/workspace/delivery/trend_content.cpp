/*
 * Turns one trend into stored content work, and builds the draft text that goes into it. Both
 * request paths load the trend first, store a plan, and mark the trend after their last required
 * write, so an early error leaves its status unchanged. The fuller path settles a brand before the
 * plan, then adds a draft, an asset and a publish job, linked by ids made along the way. Draft
 * text is cut from a model reply by label, or filled into a template when there is no reply to
 * use. The free functions touch no storage.
 */
#include "internal/service/workspace/delivery/trend_content.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "internal/errors/refusal.h"
#include "internal/model/utc_times.h"
#include "internal/service/workspace/delivery/publish_jobs.h"
#include "internal/service/workspace/delivery/social_ops_text.h"
#include "internal/service/workspace/delivery/video_skills.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::DateTime;
using platform::Result;

const platform::Error& ErrTrendBrandIDRequired() {
  static const platform::Error err = errors::badInput("brand_id is required");
  return err;
}

namespace {

std::string trimmed(std::string_view s) { return std::string(platform::trimSpace(s)); }

// A present, non-empty time parsed; none otherwise.
Result<std::optional<DateTime>> scheduledTime(const std::optional<std::string>& text) {
  // Absent and empty text both succeed as "no schedule". Blank text such as " " is not empty, so
  // it goes to the parser.
  if (!text || text->empty()) return std::optional<DateTime>();
  auto at = DateTime::parseRFC3339(*text);
  if (!at) return platform::fail(ErrScheduledAtNotRFC3339());
  return std::optional<DateTime>(*at);
}

// Only a truly empty value is replaced; callers trim first where blanks should count as missing.
std::string orElse(std::string value, const std::string& fallback) { return value.empty() ? fallback : value; }

}  // namespace

// The label is wording for tags, the prompt and the plan's goal; stored records keep the raw
// content type.
std::string contentTypeLabel(std::string_view contentType) {
  if (contentType == "post" || contentType == "article") return "article";
  if (contentType == "video" || contentType == "short_video") return "short video";
  return std::string(contentType);
}

std::string socialTags(std::string_view contentType, const orbilune::model::TrendItem& trend) {
  std::string out;
  // Keyword "green tea", an empty category and type "short_video" start as "#green tea", "#" and
  // "#short video", and end as "#greentea #shortvideo".
  for (std::string tag : {"#" + trend.Keyword, "#" + trend.Category, "#" + contentTypeLabel(contentType)}) {
    // With the "#" already in front, the trim can only take whitespace off the end. A keyword of
    // nothing but blanks thus shrinks to "#" and is skipped below. The erase removes plain spaces
    // only, so a tab inside a word stays.
    tag = trimmed(tag);
    std::erase(tag, ' ');
    if (tag == "#") continue;
    if (!out.empty()) out += ' ';
    out += tag;
  }
  return out;
}

// Both branches must set all five keys: generateContent reads them through operator[], which turns
// a missing key into empty text without an error.
SocialDraft fallbackSocialDraft(std::string_view contentType, const orbilune::model::TrendItem& trend,
                                const orbilune::model::Brand& brand) {
  SocialDraft d{{"title", trend.Keyword + ": " + trend.Title}, {"tags", socialTags(contentType, trend)}};
  if (contentType == "article" || contentType == "post") {
    d["outline"] = "1. What happened\n2. Why it matters\n3. How to use the trend\n4. Next action";
    d["cover_text"] = "Why is " + trend.Keyword + " trending?";
    d["body"] = "Trend: " + trend.Title + "\n\n" + trend.Summary + "\n\nBrand angle: " + brand.Positioning +
                "\n\nSuggested structure:\n1. Start with a real scene.\n2. Explain why the trend is growing.\n"
                "3. Give three useful takeaways.\n4. End with a save or comment CTA.";
  } else {
    d["outline"] = "Hook -> Trend summary -> Three points -> Action tip -> Comment CTA";
    d["cover_text"] = "Do not miss: " + trend.Keyword;
    d["body"] = "Short video script:\nHook: Have you seen " + trend.Keyword + "?\nMiddle: " + trend.Summary +
                "\nPoint 1: It matches current audience attention.\nPoint 2: Use examples or comparisons.\n"
                "Point 3: Avoid exaggerated claims and risky wording.\n"
                "Ending: Comment with your account direction for the next angle.";
  }
  return d;
}

// The section names in the last sentence are the labels draftFromReply searches for, so change
// them together. Empty values are not skipped; their label stays with nothing after it.
std::string socialDraftPrompt(std::string_view contentType, std::string_view direction,
                              const orbilune::model::TrendItem& trend, const orbilune::model::Brand& brand) {
  return "You are a social media content agent. Create a publish-ready " + contentTypeLabel(contentType) +
         " draft from this trend.\nPlatform: " + trend.Platform + "\nTrend title: " + trend.Title +
         "\nKeyword: " + trend.Keyword + "\nCategory: " + trend.Category +
         "\nHeat: " + std::to_string(trend.HeatScore) + "\nSummary: " + trend.Summary +
         "\nBrand positioning: " + brand.Positioning + "\nAudience: " + brand.Audience +
         "\nDirection: " + std::string(direction) + "\n\nReturn sections for Title, Cover, Outline, Body, and Tags.";
}

// Each part falls back on its own, so a reply that ignores the requested layout still yields all
// five keys. The body is the whole reply, labelled lines included, and the outline is too when no
// "Outline" line is found.
SocialDraft draftFromReply(const std::string& reply, std::string_view contentType,
                           const orbilune::model::TrendItem& trend) {
  return {{"title", orElse(extractLabeledLine(reply, "Title"), trend.Title)},
          {"cover_text", orElse(extractLabeledLine(reply, "Cover"), trend.Keyword)},
          {"outline", orElse(extractLabeledLine(reply, "Outline"), reply)},
          {"body", reply},
          {"tags", orElse(extractLabeledLine(reply, "Tags"), socialTags(contentType, trend))}};
}

TrendContentService::TrendContentService(Options o) : o_(std::move(o)) {}

Result<orbilune::model::TrendItem> TrendContentService::loadTrend(const platform::Context& ctx,
                                                                  const std::string& workspaceID,
                                                                  const std::string& trendID) const {
  // The result has two layers: the outer test catches a failed lookup, the inner one a lookup that
  // worked but matched no trend.
  auto found = o_.trends->Find(ctx, workspaceID, trendID);
  if (!found) return platform::fail(found.error());
  if (!*found) return platform::fail(trends::ErrTrendNotFound());
  return orbilune::model::inUTC(std::move(**found));
}

// The trend in memory changes before the save, so the response shows the new status even when the
// save fails. Call this only once the records that the status stands for are stored.
void TrendContentService::markTrend(const platform::Context& ctx, orbilune::model::TrendItem& trend, const char* status,
                                    const DateTime& now) const {
  trend.Status = status;
  trend.UpdatedAt = now;
  // The new records stand whether or not the trend's mark is saved.
  (void)o_.trends->Save(ctx, trend);
}

Result<orbilune::model::Brand> TrendContentService::ensureSocialBrand(const platform::Context& ctx,
                                                                      const std::string& workspaceID,
                                                                      const std::string& brandID,
                                                                      const DateTime& now) const {
  // A given id is final: if its lookup fails, the error goes back and no other brand is tried.
  // Only a blank id reaches the steps below.
  if (!platform::trimSpace(brandID).empty()) {
    auto brand = o_.rows->GetBrand(ctx, workspaceID, brandID);
    if (!brand) return platform::fail(brand.error());
    return orbilune::model::inUTC(std::move(*brand));
  }
  // Brands made in one second: the first insert is the oldest.
  auto oldest = o_.rows->OldestBrand(ctx, workspaceID);
  // A storage error returns here, so only a lookup that worked and found nothing leads to a new
  // default brand.
  if (!oldest) return platform::fail(oldest.error());
  if (*oldest) return orbilune::model::inUTC(std::move(**oldest));
  // The id is made here, not read back from the insert, so the local object returned below is
  // already complete.
  orbilune::model::Brand brand{.ID = platform::newUUIDv4(),
                               .WorkspaceID = workspaceID,
                               .Name = "Default Social Brand",
                               .Platform = "mixed",
                               .Positioning = "Create steady content around real trends",
                               .Audience = "Target platform audience",
                               .CreatedAt = now,
                               .UpdatedAt = now};
  if (auto r = o_.rows->CreateBrand(ctx, brand); !r) return platform::fail(r.error());
  return brand;
}

// Reports no error to its caller: a failed model call is answered with the template, and the flag
// tells which text was used.
std::pair<SocialDraft, bool> TrendContentService::generateSocialDraft(
    const platform::Context& ctx, const std::string& workspaceID, std::string_view contentType,
    std::string_view direction, const orbilune::model::TrendItem& trend, const orbilune::model::Brand& brand) const {
  // This choice rests on isVideoContentType, while contentTypeLabel and fallbackSocialDraft
  // compare the type themselves, so a new content type has to be considered in all three.
  const std::string_view task = isVideoContentType(contentType) ? "short_video" : "copywriting";
  auto out = o_.llm->generateTextForTask(ctx, workspaceID, task, socialDraftPrompt(contentType, direction, trend, brand));
  if (!out || platform::trimSpace(out->text).empty()) return {fallbackSocialDraft(contentType, trend, brand), false};
  return {draftFromReply(out->text, contentType, trend), true};
}

Result<TrendPlanResult> TrendContentService::createPlan(const platform::Context& ctx, const std::string& workspaceID,
                                                        const std::string& trendID, TrendPlanRequest req) const {
  if (req.brandID.empty()) return platform::fail(ErrTrendBrandIDRequired());
  auto trend = loadTrend(ctx, workspaceID, trendID);
  if (!trend) return platform::fail(trend.error());
  const DateTime now = DateTime::nowUTC(*o_.clock);

  // A goal from the caller is used alone; the summary is added only to the default. Keyword "tea",
  // platform "web" and summary "Sales doubled" give "Create an actionable content plan around
  // hotspot tea for platform web. Hotspot summary: Sales doubled".
  std::string goal = trimmed(req.goal);
  if (goal.empty()) {
    goal = "Create an actionable content plan around hotspot " + trend->Keyword + " for platform " +
           trend->Platform + ".";
    if (const std::string summary = trimmed(trend->Summary); !summary.empty()) goal += " Hotspot summary: " + summary;
  }
  orbilune::model::ContentPlan plan{.ID = platform::newUUIDv4(),
                                    .WorkspaceID = workspaceID,
                                    .BrandID = std::move(req.brandID),
                                    .Title = trend->Title,
                                    .Platform = trend->Platform,
                                    .ContentType = req.contentType.empty() ? "post" : std::move(req.contentType),
                                    .Source = "trend",
                                    .Goal = std::move(goal),
                                    .Status = "idea",
                                    .CreatedAt = now,
                                    .UpdatedAt = now};
  // Parsed before the insert, so a refused time leaves no plan behind.
  auto scheduled = scheduledTime(req.scheduledAt);
  if (!scheduled) return platform::fail(scheduled.error());
  plan.ScheduledAt = *scheduled;
  if (auto r = o_.rows->CreatePlan(ctx, plan); !r) return platform::fail(r.error());

  // The plan is stored by now, and the outcome of these two calls is not looked at. They must come
  // before the return, which moves the plan and the trend away.
  markTrend(ctx, *trend, "planned", now);
  o_.usage->recordUsage(ctx, workspaceID, std::string(workspace::model::kUsageContentPlan), 1, plan.ID, "source=trend");
  return TrendPlanResult{.Plan = std::move(plan), .Trend = std::move(*trend)};
}

// The order follows the ids: the plan needs the brand's, the asset the plan's, and the job all
// three. Loading the trend first means that an unknown one ends the call before a default brand
// can be created.
Result<TrendContentResult> TrendContentService::generateContent(const platform::Context& ctx,
                                                                const std::string& workspaceID,
                                                                const std::string& trendID,
                                                                TrendContentRequest req) const {
  auto trend = loadTrend(ctx, workspaceID, trendID);
  if (!trend) return platform::fail(trend.error());
  // One clock reading serves all the records written here, so their created and updated times
  // match.
  const DateTime now = DateTime::nowUTC(*o_.clock);
  auto brand = ensureSocialBrand(ctx, workspaceID, req.brandID, now);
  if (!brand) {
    // A brand the workspace does not have (another's, say) is the caller's to fix, not a fault.
    if (platform::is(brand.error(), platform::orm::ErrRecordNotFound())) {
      return platform::fail(errors::notFound(brand.error().message()));
    }
    return platform::fail(brand.error());
  }

  // Both values are trimmed before the default applies, so blanks count as missing. Plan and job
  // take these same two values and therefore agree.
  const std::string contentType = orElse(trimmed(req.contentType), "short_video");
  const std::string platformKey = orElse(trimmed(req.platform), trend->Platform);
  orbilune::model::ContentPlan plan{.ID = platform::newUUIDv4(),
                                    .WorkspaceID = workspaceID,
                                    .BrandID = brand->ID,
                                    .Title = trend->Title,
                                    .Platform = platformKey,
                                    .ContentType = contentType,
                                    .Source = "trend",
                                    .Goal = "Generate a " + contentTypeLabel(contentType) +
                                            " content draft around hotspot " + trend->Keyword +
                                            " and publish only after human review.",
                                    .Status = "draft",
                                    .CreatedAt = now,
                                    .UpdatedAt = now};
  auto scheduled = scheduledTime(req.scheduledAt);
  if (!scheduled) return platform::fail(scheduled.error());
  plan.ScheduledAt = *scheduled;
  if (auto r = o_.rows->CreatePlan(ctx, plan); !r) return platform::fail(r.error());

  // The plan is already stored, so its row stays whatever the model does. A failed model call does
  // not end the request; it only makes usedAI false.
  auto [draft, usedAI] = generateSocialDraft(ctx, workspaceID, contentType, req.direction, *trend, *brand);
  orbilune::model::ContentAsset asset{.ID = platform::newUUIDv4(),
                                      .WorkspaceID = workspaceID,
                                      .BrandID = brand->ID,
                                      .PlanID = plan.ID,
                                      .Title = draft["title"],
                                      .Outline = draft["outline"],
                                      .Body = draft["body"],
                                      .CoverText = draft["cover_text"],
                                      .Tags = draft["tags"],
                                      .Status = "draft",
                                      .CreatedAt = now,
                                      .UpdatedAt = now};
  if (auto r = o_.rows->CreateAsset(ctx, asset); !r) return platform::fail(r.error());

  // No id is set on the job here, and the record that store returns, not the one passed in, goes
  // into the result. The caption is the asset's full body. The status pair is the one
  // rollUpVideoStages gives while stages are still undecided.
  auto job = o_.jobs->store(ctx, orbilune::model::PublishJob{.WorkspaceID = workspaceID,
                                                             .BrandID = brand->ID,
                                                             .PlanID = plan.ID,
                                                             .AssetID = asset.ID,
                                                             .AccountID = std::move(req.accountID),
                                                             .Platform = platformKey,
                                                             .ContentType = contentType,
                                                             .Title = asset.Title,
                                                             .Caption = asset.Body,
                                                             .Tags = asset.Tags,
                                                             .ScheduledAt = plan.ScheduledAt,
                                                             .ReviewStatus = "pending_review",
                                                             .PublishStatus = "draft",
                                                             .CreatedAt = now,
                                                             .UpdatedAt = now});
  if (!job) return platform::fail(job.error());

  // Reached only when plan, asset and job are all stored, so "content_ready" does not stand for a
  // partial set.
  markTrend(ctx, *trend, "content_ready", now);
  // The moves leave the local records unusable, so reads such as plan.ScheduledAt for the job have
  // to come earlier. contentType is a separate string and still holds its value below.
  TrendContentResult result{.Asset = std::move(asset),
                            .Job = std::move(*job),
                            .Plan = std::move(plan),
                            .Trend = std::move(*trend),
                            .UsedAI = usedAI};
  // For other types the field keeps its default, and omitEmpty leaves it out of the response.
  if (isVideoContentType(contentType)) result.VideoSkillPlan = videoSkillPlan(contentType);
  return result;
}

}  // namespace orbilune::service::workspace::delivery
