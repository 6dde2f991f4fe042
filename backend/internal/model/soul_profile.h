#pragma once
// A soul profile.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct SoulProfile {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Habits;
  std::string Skills;
  std::string Personality;
  std::string Category;
  std::string CreatedAt;
  std::string UpdatedAt;

  static constexpr std::string_view TableName() { return "soul_profiles"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &SoulProfile::ID).pk(),
        orm::text("name", &SoulProfile::Name).notNull().unique(),
        orm::text("description", &SoulProfile::Description),
        orm::text("habits", &SoulProfile::Habits),
        orm::text("skills", &SoulProfile::Skills),
        orm::text("personality", &SoulProfile::Personality),
        orm::text("category", &SoulProfile::Category).indexed(),
        orm::text("created_at", &SoulProfile::CreatedAt).notNull(),
        orm::text("updated_at", &SoulProfile::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
