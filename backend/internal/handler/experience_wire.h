#pragma once
// The experience routes' wire records.

#include <cstdint>
#include <string>
#include <tuple>

#include "internal/model/raw_json_text.h"
#include "pkg/platform/json/field.h"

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

}  // namespace orbilune::handler
