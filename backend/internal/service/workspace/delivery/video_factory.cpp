/*
 * Turns a topic or trend into a stored draft plan, a blueprint asset and a publish job, then
 * lists, shows and reviews the resulting tasks. createArtifacts writes plan, asset and job in that
 * order because each record carries the ids of those before it. The state of the stages lives in
 * the asset's body as JSON text: list, detail and reviewStage decode it on each call, and
 * reviewStage writes it back and derives the job's statuses from it. The service keeps nothing
 * between calls beyond its four shared collaborators.
 */
#include "internal/service/workspace/delivery/video_factory.h"

#include <algorithm>
#include <utility>

#include "internal/errors/refusal.h"
#include "internal/model/utc_times.h"
#include "internal/service/workspace/delivery/publish_jobs.h"
#include "internal/service/workspace/delivery/video_blueprint.h"
#include "internal/service/workspace/delivery/video_skills.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::DateTime;
using platform::Result;

// Built on the first call and then shared: a function-local static is initialized once even when
// threads race, so handing out a reference is sound.
const platform::Error& ErrVideoTopicRequired() {
  static const platform::Error err("topic or trend_id is required");
  return err;
}
// Given for a missing job and for a missing asset alike, so a caller can't tell from it which of
// the two was absent.
const platform::Error& ErrVideoTaskNotFound() {
  static const platform::Error err = errors::notFound("video task not found");
  return err;
}
// Also the answer for an asset body that is not a JSON object, because decoding turns that into {}
// and {} has no workflow.
const platform::Error& ErrVideoTaskNoWorkflow() {
  static const platform::Error err("video task blueprint has no workflow");
  return err;
}
const platform::Error& ErrVideoTaskStageNotFound() {
  static const platform::Error err = errors::notFound("video task stage not found");
  return err;
}

namespace {

// Copies the trimmed part into a string of its own, so the result doesn't depend on the request's
// characters staying alive.
std::string trimmedInput(std::string_view s) { return std::string(platform::trimSpace(s)); }

// The record a lookup found, in UTC; ErrVideoTaskNotFound when there is none.
template <class T>
Result<T> foundOrNotFound(Result<std::optional<T>> found) {
  // Two layers are unwrapped here: the outer Result says whether the lookup ran, the inner
  // optional whether it met a row. A failed lookup keeps its own error and is not turned into "not
  // found".
  if (!found) return platform::fail(found.error());
  if (!*found) return platform::fail(ErrVideoTaskNotFound());
  return orbilune::model::inUTC(std::move(**found));
}

// The record find(id) gives; an empty one when id is empty, there is none
// or it cannot be read.
template <class T, class Find>
T recordOrEmpty(const std::string& id, Find find) {
  // An unset link is normal for a record, so no lookup is spent on it.
  if (id.empty()) return T{};
  auto found = foundOrNotFound<T>(find(id));
  return found ? std::move(*found) : T{};
}

// The body is parsed once, and blueprint, stages and summary are all taken from that parse, so
// they agree with each other. An asset without a body still works: it decodes to {} and the
// summary is made from that and the job.
VideoTaskDetail detailOf(const orbilune::model::PublishJob& job, const orbilune::model::ContentAsset& asset) {
  const auto blueprint = decodeVideoFactoryBlueprint(asset.Body);
  return VideoTaskDetail{.Asset = asset,
                         .Blueprint = platform::json::dumpJson(blueprint),
                         .Job = job,
                         .Stages = platform::json::dumpJson(videoTaskStages(blueprint)),
                         .Summary = videoTaskSummary(blueprint, job, asset)};
}

}  // namespace

VideoFactoryService::VideoFactoryService(std::shared_ptr<repository::DeliveryRepository> rows,
                                         std::shared_ptr<repository::TrendItemRepository> trends,
                                         std::shared_ptr<const platform::WallClock> clock,
                                         std::shared_ptr<const PublishJobService> jobs)
    : rows_(std::move(rows)), trends_(std::move(trends)), clock_(std::move(clock)), jobs_(std::move(jobs)) {}

// Unwraps like foundOrNotFound but can't use it, since a missing trend must be reported with the
// trends' own error and not as a missing video task.
Result<orbilune::model::TrendItem> VideoFactoryService::findTrend(const platform::Context& ctx,
                                                                  const std::string& workspaceID,
                                                                  const std::string& trendID) const {
  auto found = trends_->Find(ctx, workspaceID, trendID);
  if (!found) return platform::fail(found.error());
  if (!*found) return platform::fail(trends::ErrTrendNotFound());
  return orbilune::model::inUTC(std::move(**found));
}

DateTime VideoFactoryService::now() const { return DateTime::nowUTC(*clock_); }

// Everything that can be refused in the request, a missing topic or a malformed scheduledAt, is
// settled before the first write, so a refused request stores nothing. The caller passes now, and
// the plan, asset, job, blueprint and trend mark all carry that one time.
Result<VideoFactoryResult> VideoFactoryService::createArtifacts(
    const platform::Context& ctx, const std::string& workspaceID, std::optional<orbilune::model::TrendItem> trend,
    VideoFactoryRequest req, const orbilune::model::Brand& brand, const DateTime& now) const {
  std::string topic = trimmedInput(req.topic);
  // The request's topic wins, then the trend's title, then its keyword. A topic of blanks only was
  // trimmed to nothing above and so falls through to the trend too.
  if (topic.empty() && trend) topic = trend->Title.empty() ? trend->Keyword : trend->Title;
  if (topic.empty()) return platform::fail(ErrVideoTopicRequired());
  std::string platformKey = trimmedInput(req.platform);
  if (platformKey.empty() && trend) platformKey = trend->Platform;
  if (platformKey.empty()) platformKey = "douyin";
  std::string aspect = trimmedInput(req.aspectRatio);
  if (aspect.empty()) aspect = "9:16";
  // Zero is also the field's default, so an absent duration and a negative one both give 45; 20
  // stays 20 and 400 becomes 180. The blueprint input expects 1 to 180, which this line ensures.
  const int64_t duration = req.durationSeconds <= 0 ? 45 : std::min<int64_t>(req.durationSeconds, 180);
  // Same pattern with 1 as the default and 5 as the cap: 0 gives 1, 3 stays 3 and 9 gives 5.
  const int64_t batch = req.batchCount <= 0 ? 1 : std::min<int64_t>(req.batchCount, 5);

  orbilune::model::ContentPlan plan{
      .ID = platform::newUUIDv4(),
      .WorkspaceID = workspaceID,
      .BrandID = brand.ID,
      .Title = "Integrated video production: " + topic,
      .Platform = platformKey,
      .ContentType = "short_video",
      .Source = "video_factory",
      .Goal =
          "Break the topic into script, materials, voiceover, subtitles, composition, and a "
          "review-ready publishing package.",
      .Status = "draft",
      .CreatedAt = now,
      .UpdatedAt = now};
  // Absent, null and "" all leave the plan, and with it the job, unscheduled; other text has to
  // parse. This stays ahead of CreatePlan so that a bad time leaves no plan behind.
  if (req.scheduledAt && !req.scheduledAt->empty()) {
    auto at = DateTime::parseRFC3339(*req.scheduledAt);
    if (!at) return platform::fail(ErrScheduledAtNotRFC3339());
    plan.ScheduledAt = *at;
  }
  if (auto r = rows_->CreatePlan(ctx, plan); !r) return platform::fail(r.error());

  // The trend goes in as a pointer, null when the video comes from a bare topic. Topic, platform,
  // aspect ratio, duration and batch count are the values settled above; language, voice, script
  // and the two modes are passed on just as requested.
  const auto blueprint = buildVideoFactoryBlueprint(trend ? &*trend : nullptr,
                                                    {.topic = topic,
                                                     .platform = platformKey,
                                                     .aspectRatio = aspect,
                                                     .durationSeconds = duration,
                                                     .batchCount = batch,
                                                     .language = req.language,
                                                     .voice = req.voice,
                                                     .script = req.script,
                                                     .materialMode = req.materialMode,
                                                     .generationMode = req.generationMode},
                                                    brand, now.rfc3339());
  const std::string blueprintText = blueprintJsonText(blueprint);

  orbilune::model::ContentAsset asset{.ID = platform::newUUIDv4(),
                                      .WorkspaceID = workspaceID,
                                      .BrandID = brand.ID,
                                      .PlanID = plan.ID,
                                      .Title = topic + " video production blueprint",
                                      .Outline =
                                          "Topic -> script -> storyboard -> assets -> voiceover -> subtitles -> "
                                          "composition -> review. A reviewable blueprint has been generated and is "
                                          "waiting for the video adapter to produce the final asset.",
                                      .Body = blueprintText,
                                      .CoverText = topic + ": look beyond the trend",
                                      .Tags = videoFactoryTags(topic, platformKey, trend ? &*trend : nullptr),
                                      .Status = "draft",
                                      .CreatedAt = now,
                                      .UpdatedAt = now};
  if (auto r = rows_->CreateAsset(ctx, asset); !r) return platform::fail(r.error());

  orbilune::model::PublishJob job{
      .WorkspaceID = workspaceID,
      .BrandID = brand.ID,
      .PlanID = plan.ID,
      .AssetID = asset.ID,
      .AccountID = req.accountID,
      .Platform = platformKey,
      .ContentType = "short_video",
      .Title = asset.Title,
      .Caption = "Integrated video production task: " + blueprint["topic"].get<std::string>() +
                 "\nPlease review the script, storyboard, asset licenses, subtitles, and "
                 "composition spec first.",
      .MediaPath = "pending://video-factory/" + asset.ID,
      .Tags = asset.Tags,
      .ScheduledAt = plan.ScheduledAt,
      .ReviewStatus = "pending_review",
      .PublishStatus = "draft",
      .CreatedAt = now,
      .UpdatedAt = now};
  // Needs the job with its other fields filled in, because the package text is made from it; hence
  // a separate step after the initializer. The job is then moved into store, and only the stored
  // copy is used from there on.
  job.ManualPackage = videoManualPackage(jobs_->buildManualPublishPackage(ctx, workspaceID, job), blueprint);
  auto stored = jobs_->store(ctx, std::move(job));
  if (!stored) return platform::fail(stored.error());

  // Comes last, once plan, asset and job are stored, so a run that failed earlier leaves the
  // trend's status untouched. The result carries the new status even when this save fails.
  if (trend) {
    trend->Status = "video_factory_ready";
    trend->UpdatedAt = now;
    // The new records stand whether or not the trend's mark is saved.
    (void)trends_->Save(ctx, *trend);
  }
  VideoFactoryResult result{.Asset = std::move(asset),
                            .Job = std::move(*stored),
                            .Plan = std::move(plan),
                            .Trend = std::move(trend),
                            .VideoFactory = platform::json::dumpJson(blueprint),
                            .VideoSkillPlan = videoSkillPlan("short_video")};
  return result;
}

// One asset lookup per job that names one. Only a failure to list the jobs fails the call; a job
// whose asset is missing or unreadable still gets its row, summarized from {} and an empty asset.
Result<std::vector<VideoTaskSummary>> VideoFactoryService::list(const platform::Context& ctx,
                                                                const std::string& workspaceID) const {
  auto jobs = rows_->ListVideoJobs(ctx, workspaceID);
  if (!jobs) return platform::fail(jobs.error());
  std::vector<VideoTaskSummary> out;
  for (auto& job : orbilune::model::inUTC(std::move(*jobs))) {
    const auto asset = recordOrEmpty<orbilune::model::ContentAsset>(
        job.AssetID, [&](const std::string& id) { return rows_->FindAsset(ctx, workspaceID, id); });
    out.push_back(videoTaskSummary(decodeVideoFactoryBlueprint(asset.Body), job, asset));
  }
  return out;
}

// Stricter than list: when the job names an asset, failing to find or read it fails the call. A
// job that names none is shown with an empty asset.
Result<VideoTaskDetail> VideoFactoryService::detail(const platform::Context& ctx, const std::string& workspaceID,
                                                    const std::string& jobID) const {
  auto job = foundOrNotFound(rows_->FindVideoJob(ctx, workspaceID, jobID));
  if (!job) return platform::fail(job.error());
  orbilune::model::ContentAsset asset;
  if (!job->AssetID.empty()) {
    auto found = foundOrNotFound(rows_->FindAsset(ctx, workspaceID, job->AssetID));
    if (!found) return platform::fail(found.error());
    asset = std::move(*found);
  }
  return detailOf(*job, asset);
}

Result<VideoTaskDetail> VideoFactoryService::reviewStage(const platform::Context& ctx, const std::string& workspaceID,
                                                         const std::string& jobID, const std::string& stage,
                                                         const std::string& status, const std::string& note) const {
  auto done = rows_->InTransaction(ctx, [&](repository::DeliveryStore& tx) -> Result<void> {
    // Reads and saves inside this lambda go through tx, not rows_, so that they belong to the
    // transaction.
    auto job = foundOrNotFound(tx.FindVideoJob(ctx, workspaceID, jobID));
    if (!job) return platform::fail(job.error());
    auto asset = foundOrNotFound(tx.FindAsset(ctx, workspaceID, job->AssetID));
    if (!asset) return platform::fail(asset.error());

    auto blueprint = decodeVideoFactoryBlueprint(asset->Body);
    auto workflow = blueprint.find("workflow");
    if (workflow == blueprint.end() || !workflow->is_array() || workflow->empty()) {
      return platform::fail(ErrVideoTaskNoWorkflow());
    }
    // The first entry with an equal key is taken and entries that are not objects are passed over.
    // Keys are compared as text, so a stored number 3 matches "3". An entry without a key reads as
    // "", which can't match because stage must not be empty.
    auto item = std::find_if(workflow->begin(), workflow->end(), [&](const nlohmann::json& it) {
      if (!it.is_object()) return false;
      auto key = it.find("stage");
      return jsonValueText(key == it.end() ? nullptr : &*key) == stage;
    });
    if (item == workflow->end()) return platform::fail(ErrVideoTaskStageNotFound());

    // One reading of the clock serves the stage, the approval and both records. item points into
    // blueprint, so the assignments below edit the blueprint in place.
    const DateTime now = DateTime::nowUTC(*clock_);
    (*item)["review_status"] = status;
    (*item)["review_note"] = note;
    (*item)["reviewed_at"] = now.rfc3339();
    (*item)["status"] = status == "approved" ? "approved" : "changes_requested";

    // Must follow the edit above: the rollup and the asset's review text are both drawn from these
    // entries and have to include the new review.
    const auto stages = videoTaskStages(blueprint);
    const StageRollup rollup = rollUpVideoStages(stages);
    job->ReviewStatus = rollup.reviewStatus;
    job->PublishStatus = rollup.publishStatus;
    // Set at the moment the last open stage is approved; a job that already has an approval time
    // keeps it.
    if (rollup.approvedAll && !job->ApprovedAt) job->ApprovedAt = now;

    // The package is built from the records as stored before this review.
    const std::string package = manualPublishPackageText(
        *job,
        recordOrEmpty<orbilune::model::Brand>(
            job->BrandID, [&](const std::string& id) { return tx.FindBrand(ctx, workspaceID, id); }),
        recordOrEmpty<orbilune::model::ContentPlan>(
            job->PlanID, [&](const std::string& id) { return tx.FindPlan(ctx, workspaceID, id); }),
        *asset);
    // The asset is changed only now because the package text above was made from it. The same
    // edited blueprint goes into the body and, below, into the job's package, which keeps the two
    // in step.
    asset->Body = blueprintJsonText(blueprint);
    asset->Review = videoTaskReviewSummary(stages);
    asset->UpdatedAt = now;
    job->ManualPackage = videoManualPackage(package, blueprint);
    job->UpdatedAt = now;

    if (auto r = tx.SaveAsset(ctx, *asset); !r) return platform::fail(r.error());
    if (auto r = tx.SaveJob(ctx, *job); !r) return platform::fail(r.error());
    return {};
  });
  if (!done) return platform::fail(done.error());
  // Runs after the transaction has ended and reads the job and asset back, so the caller sees what
  // was stored.
  return detail(ctx, workspaceID, jobID);
}

}  // namespace orbilune::service::workspace::delivery
