#pragma once
// A reader's comment under a published post, stored per publish job, with
// its intent level and the reply a person reviews before answering it on
// the platform.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct PlatformComment {
  std::string ID;
  std::string WorkspaceID;
  std::string PublishJobID;
  std::string Platform;  // the job's, copied on creation
  std::string ExternalCommentID;
  std::string AuthorName;
  std::string Content;
  std::string IntentLevel;
  std::string SuggestedReply;
  std::string ReplyStatus;  // "suggested" and "needs_review" wait for the user
  std::optional<DateTime> RepliedAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "platform_comments"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    using C = PlatformComment;
    return std::tuple{orm::text("id", &C::ID).pk(),
                      orm::text("workspace_id", &C::WorkspaceID).notNull().indexed(),
                      orm::text("publish_job_id", &C::PublishJobID).notNull().indexed(),
                      orm::text("platform", &C::Platform).notNull().indexed(),
                      orm::text("external_comment_id", &C::ExternalCommentID).indexed(),
                      orm::text("author_name", &C::AuthorName),
                      orm::text("content", &C::Content).notNull(),
                      orm::text("intent_level", &C::IntentLevel).notNull().defaultText("unknown").indexed(),
                      orm::text("suggested_reply", &C::SuggestedReply),
                      orm::text("reply_status", &C::ReplyStatus).notNull().defaultText("suggested").indexed(),
                      orm::text("replied_at", &C::RepliedAt).omitEmpty(),
                      orm::text("created_at", &C::CreatedAt).notNull(),
                      orm::text("updated_at", &C::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
