#pragma once
// The comments under a workspace's publish jobs: a comment is filed under
// its job and takes the job's platform, and the model drafts a reply for a
// person to review and send, kept on the comment when asked. A drafted
// reply counts one "ai_execution" usage event; a failed one changes nothing.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/platform_comment.h"
#include "internal/model/publish_job.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/model_work.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// The 404 text of a comment the workspace lacks.
inline constexpr std::string_view kCommentNotFound = "comment not found";

// The reply route's body.
struct CommentReplyRequest {
  std::string CommentID;
  std::string Goal;  // empty: be sincere, answer questions first
  bool Persist = false;

  static constexpr auto fields() {
    namespace json = platform::json;
    using G = CommentReplyRequest;
    return std::tuple{json::field("comment_id", &G::CommentID), json::field("goal", &G::Goal),
                      json::field("persist", &G::Persist)};
  }
};

struct CommentReply {
  orbilune::model::PlatformComment Comment;  // as saved when persisted, else as read
  std::string Reply;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("comment", &CommentReply::Comment), json::field("reply", &CommentReply::Reply)};
  }
};

class PlatformCommentService {
 public:
  explicit PlatformCommentService(ModelWork work);

  // comment stored under its publish job, with the job's platform; 404
  // "publish job not found" when the job cannot be read in the workspace.
  platform::Result<orbilune::model::PlatformComment> create(const platform::Context& ctx,
                                                            const std::string& workspaceID,
                                                            orbilune::model::PlatformComment comment) const;
  // The model's reply to the comment under its post's title (empty when
  // the job is gone). Persisted, only the reply and its "needs_review"
  // status are written, so a change made while the model drafted stays.
  // 400 "comment_id is required", 404 kCommentNotFound, draftFailure().
  platform::Result<CommentReply> generateReply(const platform::Context& ctx, const std::string& workspaceID,
                                               const CommentReplyRequest& req) const;

 private:
  ModelWork work_;
  repository::WorkspaceRecords<orbilune::model::PlatformComment> comments_;
  repository::WorkspaceRecords<orbilune::model::PublishJob> jobs_;
};

}  // namespace orbilune::service::workspace::delivery
