#pragma once
// The request records of the platform comment routes and the comments'
// record family. Only the comment's content is trimmed, on create.

#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/handler/record_family.h"
#include "internal/model/platform_comment.h"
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

struct GenerateCommentReplyRequest {
  std::string CommentID;
  std::string Goal;
  bool Persist = false;

  static constexpr auto fields() {
    namespace json = platform::json;
    using G = GenerateCommentReplyRequest;
    return std::tuple{json::field("comment_id", &G::CommentID), json::field("goal", &G::Goal),
                      json::field("persist", &G::Persist)};
  }
};

struct PlatformCommentFamily {
  using Record = model::PlatformComment;
  using CreateRequest = CreatePlatformCommentRequest;
  using UpdateRequest = UpdatePlatformCommentRequest;
  static constexpr family::Texts kTexts{.record = "PlatformComment",
                                        .required = "publish_job_id and content are required",
                                        .notFound = "comment not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::BindThenRead};
  static constexpr std::array<std::string_view, 2> kListFilters{"publish_job_id", "reply_status"};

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
  // platform comes from its publish job and the content is trimmed.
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
};

}  // namespace orbilune::handler
