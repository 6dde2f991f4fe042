#include "internal/handler/saas_platform_comments.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_content_generate.h"
#include "internal/handler/saas_platform_comments_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/model/publish_job.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

constexpr std::string_view kDefaultReplyGoal =
    "Keep the brand voice, reply sincerely, address questions first, and invite a natural next interaction.";

// A comment stamped "replied" for the first time keeps that instant.
void stampFirstReply(model::PlatformComment& comment, const model::DateTime& now) {
  if (comment.ReplyStatus == "replied" && !comment.RepliedAt) comment.RepliedAt = now;
}

class SaaSPlatformCommentsHandler {
 public:
  SaaSPlatformCommentsHandler(const repository::RecordStores& stores,
                              std::shared_ptr<const service::workspace::model::UsageRecorder> usage,
                              std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm);

  // /api/saas/workspaces/:workspaceId/platform-comments and /platform-comments/:commentId
  platform::Result<void> ListPlatformComments(platform::http::Ctx& c) const;
  platform::Result<void> CreatePlatformComment(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePlatformComment(platform::http::Ctx& c) const;
  // .../platform-comments/generate-reply
  platform::Result<void> GenerateCommentReply(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::model::UsageRecorder> usage_;
  std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm_;
  family::RecordFamilyRoutes<PlatformCommentFamily> comments_;
  repository::WorkspaceRecords<model::PublishJob> jobs_;
};

}  // namespace

namespace {

// The model's instructions for a reply to comment under the post titled
// postTitle, lines joined by line feeds and none at the end.
std::string commentReplyPrompt(const model::PlatformComment& comment, const std::string& postTitle,
                               const std::string& goal) {
  std::string p =
      "You are OrbiLune's social comment operations agent. Generate a Chinese reply that a human operator can "
      "review and send.\n";
  p += "Requirements:\n";
  p += "- Sound natural and human, not like generic AI copy.\n";
  p += "- Do not exaggerate promises or invent facts.\n";
  p += "- If the comment is skeptical or negative, acknowledge the concern before explaining.\n";
  p += "- If conversion is appropriate, softly invite a private message, follow, or viewing related work.\n";
  p += "- Output only the reply text.\n";
  p += "\n";
  p += "Platform: " + comment.Platform + "\n";
  p += "Post title: " + postTitle + "\n";
  p += "Comment author: " + comment.AuthorName + "\n";
  p += "Comment content: " + comment.Content + "\n";
  p += "Operations goal: " + goal;
  return p;
}

}  // namespace

SaaSPlatformCommentsHandler::SaaSPlatformCommentsHandler(
    const repository::RecordStores& stores,
    std::shared_ptr<const workspace::model::UsageRecorder> usage,
    std::shared_ptr<const workspace::model::WorkspaceLLM> llm)
    : usage_(std::move(usage)),
      llm_(std::move(llm)),
      comments_(stores.of<model::PlatformComment>()),
      jobs_(stores.of<model::PublishJob>()) {}

Result<void> SaaSPlatformCommentsHandler::ListPlatformComments(http::Ctx& c) const { return comments_.list(c); }

Result<void> SaaSPlatformCommentsHandler::CreatePlatformComment(http::Ctx& c) const {
  auto req = family::bindRequest<PlatformCommentFamily, CreatePlatformCommentRequest>(c, "Create");
  if (!req) return platform::fail(req.error());
  req->Content = std::string(platform::trimSpace(req->Content));
  if (!family::hasRequired(*req, PlatformCommentFamily::required())) {
    return platform::fail(refuse(400, std::string(PlatformCommentFamily::kTexts.required)));
  }
  const std::string workspaceID = workspaceIdOf(c);
  auto job = jobs_.find(c.context(), workspaceID, req->PublishJobID);
  if (!job || !*job) return platform::fail(refuse(404, "publish job not found"));

  model::PlatformComment comment;
  if (auto ok = family::applyRules(*req, comment, PlatformCommentFamily::create()); !ok) return ok;
  comment.Platform = (*job)->Platform;
  auto stored = comments_.store(c.context(), workspaceID, std::move(comment));
  if (!stored) return platform::fail(failure(stored.error()));
  return answerDataRecord(c, 201, *stored);
}

Result<void> SaaSPlatformCommentsHandler::UpdatePlatformComment(http::Ctx& c) const {
  auto req = family::bindRequest<PlatformCommentFamily, UpdatePlatformCommentRequest>(c, "Update");
  if (!req) return platform::fail(req.error());
  auto found = comments_.records().find(c.context(), workspaceIdOf(c), std::string(c.param("commentId")));
  if (!found) return platform::fail(failure(found.error()));
  if (!*found) return platform::fail(refuse(404, std::string(PlatformCommentFamily::kTexts.notFound)));
  model::PlatformComment comment = std::move(**found);
  if (auto ok = family::applyRules(*req, comment, PlatformCommentFamily::update()); !ok) return ok;
  auto saved = comments_.records().save(c.context(), std::move(comment), &stampFirstReply);
  if (!saved) return platform::fail(failure(saved.error()));
  return answerDataRecord(c, 200, *saved);
}

Result<void> SaaSPlatformCommentsHandler::GenerateCommentReply(http::Ctx& c) const {
  auto req = bindBody<GenerateCommentReplyRequest>(c, "handler.GenerateCommentReplyRequest");
  if (!req) return platform::fail(req.error());
  if (req->CommentID.empty()) return platform::fail(refuse(400, "comment_id is required"));
  const std::string goal = req->Goal.empty() ? std::string(kDefaultReplyGoal) : req->Goal;
  const std::string workspaceID = workspaceIdOf(c);
  const platform::Context& ctx = c.context();

  auto found = comments_.records().find(ctx, workspaceID, req->CommentID);
  if (!found || !*found) return platform::fail(refuse(404, std::string(PlatformCommentFamily::kTexts.notFound)));
  model::PlatformComment comment = std::move(**found);

  // A job that is gone leaves the post title empty.
  std::string postTitle;
  if (auto job = jobs_.find(ctx, workspaceID, comment.PublishJobID); job && *job) postTitle = (*job)->Title;

  auto out = llm_->generateTextForTask(ctx, workspaceID, "comment_reply", commentReplyPrompt(comment, postTitle, goal));
  if (!out) return platform::fail(generationFailure(out.error(), kAIModelNotConfigured));

  if (req->Persist) {
    // Only the reply and its status are written: a PATCH that landed while
    // the model was drafting keeps its other changes.
    comment.SuggestedReply = out->text;
    comment.ReplyStatus = "needs_review";
    auto saved = comments_.records().saveColumns(ctx, std::move(comment), {"suggested_reply", "reply_status"});
    if (!saved) return platform::fail(failure(saved.error()));
    if (!*saved) return platform::fail(refuse(404, std::string(PlatformCommentFamily::kTexts.notFound)));
    comment = std::move(**saved);
  }
  usage_->recordUsage(ctx, workspaceID, std::string(workspace::model::kUsageAIExecution), 1, comment.ID,
                      out->usageMetadata());

  auto commentJson = platform::json::writeRecord(comment);
  if (!commentJson) return platform::fail(commentJson.error());
  auto w = dataObjectWriter();
  w.verbatim("comment", *commentJson);
  w.str("reply", out->text);
  return answerDataObject(c, 200, std::move(w));
}

void registerSaaSPlatformCommentRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.usage || !services.workspaceLLM) return;
  const auto h = std::make_shared<const SaaSPlatformCommentsHandler>(*services.records,
                                                                     services.usage, services.workspaceLLM);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "platform-comments", &SaaSPlatformCommentsHandler::ListPlatformComments);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "platform-comments", &SaaSPlatformCommentsHandler::CreatePlatformComment);
  addWorkspaceRoute(router, services, h, Access::member, "PATCH", "platform-comments/:commentId",
                    &SaaSPlatformCommentsHandler::UpdatePlatformComment);
  addModelRoute(router, services, h, Access::member, "POST", "platform-comments/generate-reply",
                    &SaaSPlatformCommentsHandler::GenerateCommentReply);
}

}  // namespace orbilune::handler
