#pragma once
// A message in a project.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct MessageModel {
  std::string ID;
  std::string ProjectID;
  std::string SenderType;
  std::string SenderID;
  std::string Content;
  std::string ContentType;
  std::string CreatedAt;

  static constexpr std::string_view TableName() { return "messages"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &MessageModel::ID).pk(),
        orm::text("project_id", &MessageModel::ProjectID).notNull().indexed(),
        orm::text("sender_type", &MessageModel::SenderType).notNull(),
        orm::text("sender_id", &MessageModel::SenderID).notNull().indexed(),
        orm::text("content", &MessageModel::Content).notNull(),
        orm::text("content_type", &MessageModel::ContentType).defaultText("text"),
        orm::text("created_at", &MessageModel::CreatedAt).notNull().indexed()
    };
  }
};

}  // namespace orbilune::model
