#pragma once
// An experience entry. Times are text "YYYY-MM-DD HH:MM:SS" in UTC, filled by
// the repository; an insert stores and returns a Frequency of 0 as 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ExperienceItem {
  std::string ID;
  std::string Type;
  std::string Category;
  std::string Content;
  std::string Tags;
  int64_t Frequency = 0;
  std::string CreatedAt;
  std::string LastUpdated;

  static constexpr std::string_view TableName() { return "experience_items"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &ExperienceItem::ID).pk(),
        orm::text("type", &ExperienceItem::Type).notNull().indexed(),
        orm::text("category", &ExperienceItem::Category).indexed(),
        orm::text("content", &ExperienceItem::Content).notNull(),
        orm::text("tags", &ExperienceItem::Tags),
        orm::integer("frequency", &ExperienceItem::Frequency).defaultInt(1),
        orm::text("created_at", &ExperienceItem::CreatedAt).notNull(),
        orm::text("last_updated", &ExperienceItem::LastUpdated).notNull()
    };
  }
};

}  // namespace orbilune::model
