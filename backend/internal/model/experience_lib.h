#pragma once
// An entry of the experience library.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ExperienceLibModel {
  std::string ID;
  std::string Title;
  std::string Category;
  std::string Scene;
  std::string ErrorReason;
  std::string Solution;
  std::string Forbidden;
  std::string Tags;
  bool Verified = false;
  std::string CreatedAt;
  std::string UpdatedAt;

  static constexpr std::string_view TableName() { return "experience_lib"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &ExperienceLibModel::ID).pk(),
        orm::text("title", &ExperienceLibModel::Title).notNull(),
        orm::text("category", &ExperienceLibModel::Category),
        orm::text("scene", &ExperienceLibModel::Scene),
        orm::text("error_reason", &ExperienceLibModel::ErrorReason),
        orm::text("solution", &ExperienceLibModel::Solution),
        orm::text("forbidden", &ExperienceLibModel::Forbidden),
        orm::text("tags", &ExperienceLibModel::Tags),
        orm::numeric("verified", &ExperienceLibModel::Verified).defaultBool(false),
        orm::text("created_at", &ExperienceLibModel::CreatedAt).notNull(),
        orm::text("updated_at", &ExperienceLibModel::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
