#pragma once
// The experience routes' wire records: the experience items' and the
// experience library's bodies and the items' answer.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "internal/model/experience_item.h"
#include "internal/model/experience_lib.h"
#include "internal/model/raw_json_text.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/projection.h"

namespace orbilune::handler {

// An experience item as the routes show it: the stored tags as their JSON
// list (null when they are not one).
struct ExperienceItemRecord {
  std::string ID;
  std::string Type;
  std::string Category;
  std::string Content;
  model::RawJsonText Tags;
  int64_t Frequency = 0;
  std::string CreatedAt;
  std::string LastUpdated;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("id", &ExperienceItemRecord::ID),
                      json::field("type", &ExperienceItemRecord::Type),
                      json::field("category", &ExperienceItemRecord::Category),
                      json::field("content", &ExperienceItemRecord::Content),
                      json::field("tags", &ExperienceItemRecord::Tags),
                      json::field("frequency", &ExperienceItemRecord::Frequency),
                      json::field("created_at", &ExperienceItemRecord::CreatedAt),
                      json::field("last_updated", &ExperienceItemRecord::LastUpdated)};
  }
};

// The body of POST and PUT /experiences: the item's type, category and
// content, and its tags as a list, where absent and null are both "no list".
struct ExperienceRequest : model::ExperienceItem {
  model::TagList TagsSent;

  static constexpr auto fields() {
    return std::tuple_cat(
        platform::json::without<model::ExperienceItem, "id", "tags", "frequency", "created_at", "last_updated">(),
        std::tuple{platform::json::field("tags", &ExperienceRequest::TagsSent)});
  }
};

// The body of POST and PUT /api/experiences: the entry's own fields but its
// id and times, verified declared again so that absent and null are "not
// given" (as absent and null tags are).
struct ExperienceLibRequest : model::ExperienceLib {
  std::optional<bool> VerifiedSent;

  static constexpr auto fields() {
    return std::tuple_cat(
        platform::json::without<model::ExperienceLib, "id", "verified", "created_at", "updated_at">(),
        std::tuple{platform::json::field("verified", &ExperienceLibRequest::VerifiedSent)});
  }
};

}  // namespace orbilune::handler
