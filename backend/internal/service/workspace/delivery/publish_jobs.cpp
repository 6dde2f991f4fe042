/*
 * Keeps publish jobs from creation through review and submission to their metrics, and writes the
 * text package a person publishes from by hand. Changes to an existing job follow one pattern:
 * inside a transaction the job is loaded, altered in memory and saved last, so an early return
 * leaves it unsaved. Submission requires an approved review before a connector is asked. Package
 * building takes the store as a parameter, so an update reads through its own transaction while
 * creation reads through the repository. Metrics go onto the job first and, if it has an asset,
 * into a separate reading afterwards.
 */
#include "internal/service/workspace/delivery/publish_jobs.h"

#include <string_view>
#include <utility>

#include "internal/errors/refusal.h"
#include "internal/model/platform_account.h"
#include "internal/model/utc_times.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::DateTime;
using orbilune::model::PublishJob;
using platform::Result;

// Like the three functions after it, builds its error once on first call and then hands out the
// same object by reference.
const platform::Error& ErrPublishPlatformRequired() {
  static const platform::Error err = errors::badInput("platform is required");
  return err;
}

const platform::Error& ErrScheduledAtNotRFC3339() {
  static const platform::Error err = errors::badInput("scheduled_at must be RFC3339");
  return err;
}

const platform::Error& ErrRecordedAtNotRFC3339() {
  static const platform::Error err = errors::badInput("recorded_at must be RFC3339");
  return err;
}

const platform::Error& ErrPublishJobNotFound() {
  static const platform::Error err = errors::notFound("publish job not found");
  return err;
}

namespace {

// Returns a reference into the caller's strings, so they must outlive its use. For "", "A", "B" it
// gives "A"; when all are empty it gives a static empty string, which stays valid. The pointers
// themselves must not be null.
const std::string& firstNonEmpty(std::initializer_list<const std::string*> values) {
  for (const std::string* v : values) {
    if (!v->empty()) return *v;
  }
  static const std::string none;
  return none;
}

// Empty means "leave as is", so a field cannot be cleared this way. A string of blanks is not
// empty and does replace the stored value. sent is moved from and should not be read afterwards.
void replaceWhenNotEmpty(std::string& stored, std::string& sent) {
  if (!sent.empty()) stored = std::move(sent);
}

// A time that is present and not empty, parsed; none otherwise.
Result<std::optional<DateTime>> optionalTime(const std::optional<std::string>& text, const platform::Error& refusal) {
  // A missing field and an empty one both succeed with no time; only text that does not parse
  // gives the refusal. Callers therefore check the result first and the optional inside it second.
  if (!text || text->empty()) return std::optional<DateTime>();
  auto at = DateTime::parseRFC3339(*text);
  if (!at) return platform::fail(refusal);
  return std::optional<DateTime>(*at);
}

// The record a lookup found; an empty record when there is none or it
// cannot be read.
template <class T>
T orEmpty(Result<std::optional<T>> found) {
  // Callers cannot tell a failed read from a missing record. That suits lookups whose fields are
  // optional extras, but not one whose failure must be reported.
  return found && *found ? std::move(**found) : T{};
}

// Takes the store as a parameter so the read can belong to the caller's transaction. Unlike
// orEmpty, it keeps a read error apart from a missing job.
Result<PublishJob> loadJob(repository::DeliveryStore& store, const platform::Context& ctx,
                           const std::string& workspaceID, const std::string& jobID) {
  auto found = store.FindJob(ctx, workspaceID, jobID);
  if (!found) return platform::fail(found.error());
  if (!*found) return platform::fail(ErrPublishJobNotFound());
  return orbilune::model::inUTC(std::move(**found));
}

// The account a job is submitted through when it names none that exists:
// never stored.
orbilune::model::PlatformAccount manualAccount(const std::string& workspaceID, const PublishJob& job) {
  orbilune::model::PlatformAccount account;
  account.WorkspaceID = workspaceID;
  account.Platform = job.Platform;
  account.AccountName = "manual";
  account.PublishMode = "manual_package";
  account.HealthStatus = "pending";
  return account;
}

}  // namespace

// Builds the package from its arguments alone, without any lookup. Platform, content type, brand
// and title always get a line, even with an empty value, while cover text, tags, media path and
// schedule are left out when absent. The job's own words win over the asset's, and the asset's
// title over the plan's: an untitled job with an asset titled "Spring" gives "Title: Spring".
std::string manualPublishPackageText(const PublishJob& job, const orbilune::model::Brand& brand,
                                     const orbilune::model::ContentPlan& plan,
                                     const orbilune::model::ContentAsset& asset) {
  std::vector<std::string> lines{"OrbiLune 半自动发布包",
                                 "Platform: " + job.Platform,
                                 "Content type: " + job.ContentType,
                                 "Brand: " + brand.Name,
                                 "Title: " + firstNonEmpty({&job.Title, &asset.Title, &plan.Title})};
  if (!asset.CoverText.empty()) lines.push_back("Cover text: " + asset.CoverText);
  if (const std::string& tags = firstNonEmpty({&job.Tags, &asset.Tags}); !tags.empty()) {
    lines.push_back("Tags: " + tags);
  }
  if (!job.MediaPath.empty()) lines.push_back("Media path: " + job.MediaPath);
  // For example, 10:00:00.5 at offset +02:00 is written as 08:00:00 in UTC.
  if (job.ScheduledAt) {
    // Whole seconds in UTC, whatever offset or fraction the time came with.
    lines.push_back("Scheduled at: " + DateTime::fromUnix(job.ScheduledAt->unix(), 0, 0).rfc3339());
  }
  // The body is the caption, else the asset's body, else its outline. The empty strings become the
  // blank lines that set off the body and the checklist.
  lines.insert(lines.end(), {"", "Caption / body:", firstNonEmpty({&job.Caption, &asset.Body, &asset.Outline}), "",
                             "用户审核确认", "- 发布前确认标题、封面、正文、标签和素材路径。",
                             "- 确认账号和平台无误。", "- 用户审核通过后手动发布。"});
  std::string text;
  // Line feeds go between entries only, so the text does not end with one.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

// Writes the JSON by hand, with keys in alphabetical order and no spaces, so equal counts give
// identical text. Two comments, no leads and five likes begin {"comments":2,"leads":0,"likes":5.
// The values are numbers, so nothing needs escaping; a text field would.
std::string metricsSnapshotText(const PublishMetricsReport& r) {
  return "{\"comments\":" + std::to_string(r.comments) + ",\"leads\":" + std::to_string(r.leads) +
         ",\"likes\":" + std::to_string(r.likes) + ",\"saves\":" + std::to_string(r.saves) +
         ",\"shares\":" + std::to_string(r.shares) + ",\"views\":" + std::to_string(r.views) + "}";
}

PublishJobService::PublishJobService(std::shared_ptr<repository::DeliveryRepository> rows,
                                     std::shared_ptr<const platform::WallClock> clock)
    : rows_(std::move(rows)), clock_(std::move(clock)) {}

Result<std::vector<PublishJob>> PublishJobService::list(const platform::Context& ctx, const std::string& workspaceID,
                                                        const std::string& publishStatus,
                                                        const std::string& reviewStatus) const {
  // Times are whole seconds: of two jobs made in one second the later insert comes first.
  auto rows = rows_->ListJobs(ctx, workspaceID, publishStatus, reviewStatus);
  if (!rows) return platform::fail(rows.error());
  return orbilune::model::inUTC(std::move(*rows));
}

Result<PublishJob> PublishJobService::create(const platform::Context& ctx, const std::string& workspaceID,
                                             NewPublishJob req) const {
  // Both refusals, for the platform and for the time, come before anything is built or stored.
  if (req.Platform.empty()) return platform::fail(ErrPublishPlatformRequired());
  const DateTime now = DateTime::nowUTC(*clock_);
  auto scheduled = optionalTime(req.ScheduledAtText, ErrScheduledAtNotRFC3339());
  if (!scheduled) return platform::fail(scheduled.error());
  // Takes the job out of the request. The schedule text was parsed above, so req is not read after
  // this.
  PublishJob job = std::move(req);
  job.WorkspaceID = workspaceID;
  // Defaults fill only what the caller left empty; a type or status that was sent is kept as it
  // is.
  if (job.ContentType.empty()) job.ContentType = "post";
  if (job.ReviewStatus.empty()) job.ReviewStatus = "pending_review";
  if (job.PublishStatus.empty()) job.PublishStatus = "draft";
  job.ScheduledAt = *scheduled;
  job.CreatedAt = now;
  job.UpdatedAt = now;
  return store(ctx, std::move(job));
}

// Gives the job a fresh ID, replacing any it carried. The caller must have set WorkspaceID
// already, since the package lookups use it. The package is built before the insert so that the
// stored row and the returned job both have it.
Result<PublishJob> PublishJobService::store(const platform::Context& ctx, PublishJob job) const {
  job.ID = platform::newUUIDv4();
  if (platform::trimSpace(job.ManualPackage).empty()) {
    job.ManualPackage = buildManualPublishPackage(ctx, job.WorkspaceID, job);
  }
  if (auto r = rows_->CreateJob(ctx, job); !r) return platform::fail(r.error());
  return job;
}

Result<PublishJob> PublishJobService::update(const platform::Context& ctx, const std::string& workspaceID,
                                             const std::string& jobID, PublishJobChange change) const {
  // Filled by the transaction's last step and returned only when the transaction as a whole
  // succeeded.
  PublishJob saved;
  auto done = rows_->InTransaction(ctx, [&](repository::DeliveryStore& tx) -> Result<void> {
    auto job = loadJob(tx, ctx, workspaceID, jobID);
    if (!job) return platform::fail(job.error());
    const DateTime now = DateTime::nowUTC(*clock_);

    replaceWhenNotEmpty(job->AccountID, change.AccountID);
    replaceWhenNotEmpty(job->Title, change.Title);
    replaceWhenNotEmpty(job->Caption, change.Caption);
    replaceWhenNotEmpty(job->MediaPath, change.MediaPath);
    replaceWhenNotEmpty(job->Tags, change.Tags);
    auto scheduled = optionalTime(change.ScheduledAtText, ErrScheduledAtNotRFC3339());
    // Leaves before SaveJob, so a bad time discards the fields already merged above as well.
    if (!scheduled) return platform::fail(scheduled.error());
    // An absent or empty time keeps the stored schedule; an update cannot remove it.
    if (*scheduled) job->ScheduledAt = *scheduled;

    replaceWhenNotEmpty(job->ReviewStatus, change.ReviewStatus);
    // Looks at the status after the merge and stamps only when no time is set. A job approved on
    // Monday and sent "approved" again on Tuesday keeps Monday's time. The publish status below
    // works the same way.
    if (job->ReviewStatus == "approved" && !job->ApprovedAt) job->ApprovedAt = now;
    replaceWhenNotEmpty(job->PublishStatus, change.PublishStatus);
    if (job->PublishStatus == "published" && !job->PublishedAt) job->PublishedAt = now;

    // A package of blanks is how a client asks for it to be built again.
    replaceWhenNotEmpty(job->ManualPackage, change.ManualPackage);
    // Three blanks replace the stored package above and are then found blank here, so it is
    // rebuilt; an empty string keeps the old one. This comes after the title, caption, tags and
    // schedule are merged, so a rebuild uses their new values.
    if (platform::trimSpace(job->ManualPackage).empty()) {
      job->ManualPackage = packageVia(tx, ctx, workspaceID, *job);
    }
    replaceWhenNotEmpty(job->ExternalPublishID, change.ExternalPublishID);
    replaceWhenNotEmpty(job->MetricsSnapshot, change.MetricsSnapshot);
    replaceWhenNotEmpty(job->CommentSyncStatus, change.CommentSyncStatus);
    // Assigned even when empty, unlike the fields above: an update that sends no error clears the
    // stored one.
    job->LastError = std::move(change.LastError);
    job->UpdatedAt = now;

    if (auto r = tx.SaveJob(ctx, *job); !r) return platform::fail(r.error());
    saved = std::move(*job);
    return {};
  });
  if (!done) return platform::fail(done.error());
  return saved;
}

Result<SubmittedPublishJob> PublishJobService::submit(const platform::Context& ctx, const std::string& workspaceID,
                                                      const std::string& jobID,
                                                      const std::string& externalPublishID) const {
  std::optional<SubmittedPublishJob> submitted;
  auto done = rows_->InTransaction(ctx, [&](repository::DeliveryStore& tx) -> Result<void> {
    auto job = loadJob(tx, ctx, workspaceID, jobID);
    if (!job) return platform::fail(job.error());
    // Checked on the job just loaded, before the connector is called, so an unapproved job never
    // reaches it.
    if (job->ReviewStatus != "approved") return platform::fail(social::ErrPublishJobNotApproved());

    auto account = job->AccountID.empty() ? orbilune::model::PlatformAccount{}
                                          : orEmpty(tx.FindAccount(ctx, workspaceID, job->AccountID));
    // Covers a job that names no account as well as one whose account is missing or cannot be
    // read. The empty ID is the sign of all three.
    if (account.ID.empty()) account = manualAccount(workspaceID, *job);
    auto result = social::ConnectorForAccount(account).SubmitAfterApproval(account, *job);
    // A connector failure returns before the save, leaving the stored status and last error as
    // they were.
    if (!result) return platform::fail(result.error());
    // An ID given by the caller wins over the connector's and sets the status to "submitted",
    // whatever the connector reported.
    if (!externalPublishID.empty()) {
      result->ExternalPublishID = externalPublishID;
      result->Status = "submitted";
    }

    job->PublishStatus = result->Status;
    // Empty values in the result do not erase what the job already holds; only the status is taken
    // over unconditionally.
    if (!result->ExternalPublishID.empty()) job->ExternalPublishID = result->ExternalPublishID;
    if (!result->ManualPackage.empty()) job->ManualPackage = result->ManualPackage;
    job->LastError.clear();
    job->UpdatedAt = DateTime::nowUTC(*clock_);
    if (auto r = tx.SaveJob(ctx, *job); !r) return platform::fail(r.error());
    // Copied out first, because the result is moved into the answer next and still has to carry
    // its own message.
    std::string message = result->Message;
    submitted =
        SubmittedPublishJob{.Job = std::move(*job), .Result = std::move(*result), .Message = std::move(message)};
    return {};
  });
  if (!done) return platform::fail(done.error());
  // Every successful path through the transaction sets submitted, so it holds a value here.
  return std::move(*submitted);
}

Result<RecordedPublishMetrics> PublishJobService::recordMetrics(const platform::Context& ctx,
                                                                const std::string& workspaceID,
                                                                const std::string& jobID,
                                                                const PublishMetricsReport& report) const {
  // Read once, so the job's update time and the reading's times agree when the report gives none.
  const DateTime now = DateTime::nowUTC(*clock_);
  PublishJob saved;
  std::optional<DateTime> at;
  auto done = rows_->InTransaction(ctx, [&](repository::DeliveryStore& tx) -> Result<void> {
    auto job = loadJob(tx, ctx, workspaceID, jobID);
    if (!job) return platform::fail(job.error());
    auto recordedAt = optionalTime(report.recordedAt, ErrRecordedAtNotRFC3339());
    if (!recordedAt) return platform::fail(recordedAt.error());
    // Carried out of the transaction for the reading below; the job itself does not store this
    // time.
    at = *recordedAt;
    job->MetricsSnapshot = metricsSnapshotText(report);
    job->UpdatedAt = now;
    if (auto r = tx.SaveJob(ctx, *job); !r) return platform::fail(r.error());
    saved = std::move(*job);
    return {};
  });
  if (!done) return platform::fail(done.error());
  // A reading belongs to an asset. Without one, the snapshot on the job is the whole record and
  // Metric stays empty.
  if (saved.AssetID.empty()) return RecordedPublishMetrics{.Job = std::move(saved), .Metric = std::nullopt};

  // The counts are the same ones written to the snapshot. RecordedAt is the reported time if there
  // was one, while CreatedAt and UpdatedAt are when the report was handled.
  orbilune::model::ContentMetric metric{.ID = platform::newUUIDv4(),
                                        .WorkspaceID = workspaceID,
                                        .AssetID = saved.AssetID,
                                        .Platform = saved.Platform,
                                        .Views = report.views,
                                        .Likes = report.likes,
                                        .Comments = report.comments,
                                        .Saves = report.saves,
                                        .Shares = report.shares,
                                        .Leads = report.leads,
                                        .RecordedAt = at.value_or(now),
                                        .CreatedAt = now,
                                        .UpdatedAt = now};
  // After the job's save by design: a failed reading leaves the new snapshot.
  if (auto r = rows_->CreateMetric(ctx, metric); !r) return platform::fail(r.error());
  return RecordedPublishMetrics{.Job = std::move(saved), .Metric = std::move(metric)};
}

// Reads through the repository itself, for callers outside a transaction; update passes its own
// store to packageVia instead.
std::string PublishJobService::buildManualPublishPackage(const platform::Context& ctx, const std::string& workspaceID,
                                                         const PublishJob& job) const {
  return packageVia(*rows_, ctx, workspaceID, job);
}

// Has no failure to report: a brand, plan or asset that cannot be read counts as empty, and the
// package is still written from what remains. A job whose brand is gone gets a "Brand: " line with
// nothing after it.
std::string PublishJobService::packageVia(repository::DeliveryStore& store, const platform::Context& ctx,
                                          const std::string& workspaceID, const PublishJob& job) const {
  // A record the job names none of is empty, unread.
  const auto brand =
      job.BrandID.empty() ? orbilune::model::Brand{} : orEmpty(store.FindBrand(ctx, workspaceID, job.BrandID));
  const auto plan =
      job.PlanID.empty() ? orbilune::model::ContentPlan{} : orEmpty(store.FindPlan(ctx, workspaceID, job.PlanID));
  const auto asset =
      job.AssetID.empty() ? orbilune::model::ContentAsset{} : orEmpty(store.FindAsset(ctx, workspaceID, job.AssetID));
  return manualPublishPackageText(job, brand, plan, asset);
}

}  // namespace orbilune::service::workspace::delivery
