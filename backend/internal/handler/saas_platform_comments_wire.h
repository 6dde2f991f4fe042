#pragma once
// The request records of the platform comment routes and the comments'
// record family. Only the comment's content is trimmed, on create.

#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/handler/record_family.h"
#include "internal/model/datetime.h"
#include "internal/model/platform_comment.h"
#include "internal/service/workspace/delivery/platform_comments.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// The comment's own fields but its platform (its publish job's) and reply
// time; an update changes only its intent, suggested reply and status.
struct UpdatePlatformCommentRequest : model::PlatformComment {
  static constexpr auto fields() {
    return family::inputFields<model::PlatformComment, "publish_job_id", "platform", "external_comment_id",
                               "author_name", "content", "replied_at">();
  }
};

struct CreatePlatformCommentRequest : UpdatePlatformCommentRequest {
  static constexpr auto fields() { return family::inputFields<model::PlatformComment, "platform", "replied_at">(); }
};

// POST platform-comments/generate-reply: the service's request.
using GenerateCommentReplyRequest = service::workspace::delivery::CommentReplyRequest;

struct PlatformCommentFamily {
  using Record = model::PlatformComment;
  using CreateRequest = CreatePlatformCommentRequest;
  using UpdateRequest = UpdatePlatformCommentRequest;
  static constexpr family::Texts kTexts{.record = "PlatformComment",
                                        .required = "publish_job_id and content are required",
                                        .notFound = service::workspace::delivery::kCommentNotFound};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::BindThenRead};
  static constexpr std::array<std::string_view, 2> kListFilters{"publish_job_id", "reply_status"};

  static constexpr auto trimmedOnCreate() { return std::tuple{&CreatePlatformCommentRequest::Content}; }
  static constexpr auto required() {
    using R = CreatePlatformCommentRequest;
    return std::tuple{&R::PublishJobID, &R::Content};
  }
  static constexpr auto update() {
    using family::whenNotEmpty;
    using R = UpdatePlatformCommentRequest;
    return std::tuple{whenNotEmpty(&R::IntentLevel, &Record::IntentLevel),
                      whenNotEmpty(&R::SuggestedReply, &Record::SuggestedReply),
                      whenNotEmpty(&R::ReplyStatus, &Record::ReplyStatus)};
  }
  // A new comment waits for review, not the column's "suggested"; the
  // platform comes from its publish job (the service's create).
  static constexpr auto create() {
    using family::alwaysSet, family::textOr;
    using R = CreatePlatformCommentRequest;
    return std::tuple{alwaysSet(&R::PublishJobID, &Record::PublishJobID),
                      alwaysSet(&R::ExternalCommentID, &Record::ExternalCommentID),
                      alwaysSet(&R::AuthorName, &Record::AuthorName),
                      alwaysSet(&R::Content, &Record::Content),
                      textOr(&R::IntentLevel, &Record::IntentLevel, "unknown"),
                      alwaysSet(&R::SuggestedReply, &Record::SuggestedReply),
                      textOr(&R::ReplyStatus, &Record::ReplyStatus, "needs_review")};
  }
  // A comment stamped "replied" for the first time keeps that instant.
  static void stampUpdated(Record& comment, const model::DateTime& now) {
    if (comment.ReplyStatus == "replied" && !comment.RepliedAt) comment.RepliedAt = now;
  }
};

}  // namespace orbilune::handler
