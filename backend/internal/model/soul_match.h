#pragma once
// A coordinator's match with a soul profile.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct SoulMatch {
  std::string ID;
  std::string CoordinatorID;
  std::string SoulProfileID;
  double MatchScore = 0;
  std::string CreatedAt;
  std::string UpdatedAt;

  static constexpr std::string_view TableName() { return "soul_matches"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &SoulMatch::ID).pk(),
        orm::text("coordinator_id", &SoulMatch::CoordinatorID).notNull().indexed(),
        orm::text("soul_profile_id", &SoulMatch::SoulProfileID).notNull().indexed(),
        orm::real("match_score", &SoulMatch::MatchScore).defaultReal(0),
        orm::text("created_at", &SoulMatch::CreatedAt).notNull(),
        orm::text("updated_at", &SoulMatch::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
