/*
 * Files comments under publish jobs and has the model draft replies to them. Filing needs the job,
 * because the platform is taken from it; drafting needs only the comment and uses the job for the
 * post title. A draft runs in a fixed order: check the request, read the comment, call the model,
 * save if asked, then record usage. No transaction spans these steps, so the comment can change
 * between the read and the save.
 */
#include "internal/service/workspace/delivery/platform_comments.h"

#include <utility>

#include "internal/errors/refusal.h"
#include "internal/service/workspace/model/workspace_llm.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::PlatformComment;
using platform::Result;

namespace {

constexpr std::string_view kDefaultCommentGoal =
    "Keep the brand voice, reply sincerely, address questions first, and invite a natural next interaction.";

// Built once on first use and shared by the two places where the comment can turn out missing: the
// read before the model call and the save after it.
const platform::Error& commentNotFound() {
  static const platform::Error err = errors::notFound(std::string(kCommentNotFound));
  return err;
}

// The model's instructions for a reply to comment under the post titled
// postTitle, lines joined by line feeds and none at the end.
std::string commentReplyPrompt(const PlatformComment& comment, const std::string& postTitle, const std::string& goal) {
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

// The initializers rely on member order: work_ is declared first, so it is filled before comments_
// and jobs_ take their records from it. The parameter has been moved from by then and must not be
// read.
PlatformCommentService::PlatformCommentService(ModelWork work)
    : work_(std::move(work)),
      comments_(work_.records->of<PlatformComment>()),
      jobs_(work_.records->of<orbilune::model::PublishJob>()) {}

Result<PlatformComment> PlatformCommentService::create(const platform::Context& ctx, const std::string& workspaceID,
                                                       PlatformComment comment) const {
  static const platform::Error kNoJob = errors::notFound("publish job not found");
  auto job = jobs_.find(ctx, workspaceID, comment.PublishJobID);
  // A failed read and a missing job get the same answer; the read's own error is dropped.
  if (!job || !*job) return platform::fail(kNoJob);
  // Overwrites whatever platform the caller sent, so a new comment starts out agreeing with its
  // job.
  comment.Platform = (*job)->Platform;
  return comments_.create(ctx, workspaceID, std::move(comment));
}

Result<CommentReply> PlatformCommentService::generateReply(const platform::Context& ctx,
                                                           const std::string& workspaceID,
                                                           const CommentReplyRequest& req) const {
  static const platform::Error kNoCommentID = errors::badInput("comment_id is required");
  if (req.CommentID.empty()) return platform::fail(kNoCommentID);
  const std::string goal = req.Goal.empty() ? std::string(kDefaultCommentGoal) : req.Goal;

  auto found = comments_.find(ctx, workspaceID, req.CommentID);
  if (!found || !*found) return platform::fail(commentNotFound());
  PlatformComment comment = std::move(**found);

  // A job that is gone leaves the post title empty.
  std::string postTitle;
  if (auto job = jobs_.find(ctx, workspaceID, comment.PublishJobID); job && *job) postTitle = (*job)->Title;

  auto out = work_.llm->generateTextForTask(ctx, workspaceID, "comment_reply",
                                            commentReplyPrompt(comment, postTitle, goal));
  if (!out) return platform::fail(draftFailure(out.error()));

  if (req.Persist) {
    // Copied, not moved, because the same text is handed out as Reply at the end.
    comment.SuggestedReply = out->text;
    comment.ReplyStatus = "needs_review";
    auto saved = comments_.saveColumns(ctx, std::move(comment), {"suggested_reply", "reply_status"});
    if (!saved) return platform::fail(saved.error());
    // No record came back from the save, so the answer is the same as for a comment missing at the
    // start. The draft is dropped and no usage is recorded.
    if (!*saved) return platform::fail(commentNotFound());
    comment = std::move(**saved);
  }
  // Has to run before the return below, which moves both the comment and the text away. When
  // saving was asked for, this is reached only after the save succeeded.
  work_.recordAIExecution(ctx, workspaceID, comment.ID, out->usageMetadata());
  return CommentReply{.Comment = std::move(comment), .Reply = std::move(out->text)};
}

}  // namespace orbilune::service::workspace::delivery
