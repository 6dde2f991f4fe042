#pragma once
// A content metric: one reading of a content asset's views, likes,
// comments, saves, shares and leads on one platform at one instant. Readings
// are only ever added; each counts on its own in the analytics.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ContentMetric {
  std::string ID;
  std::string WorkspaceID;
  std::string AssetID;
  std::string Platform;
  int64_t Views = 0;
  int64_t Likes = 0;
  int64_t Comments = 0;
  int64_t Saves = 0;
  int64_t Shares = 0;
  int64_t Leads = 0;
  DateTime RecordedAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "content_metrics"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    using M = ContentMetric;
    return std::tuple{orm::text("id", &M::ID).pk(),
                      orm::text("workspace_id", &M::WorkspaceID).notNull().indexed(),
                      orm::text("asset_id", &M::AssetID).notNull().indexed(),
                      orm::text("platform", &M::Platform),
                      orm::integer("views", &M::Views).notNull().defaultInt(0),
                      orm::integer("likes", &M::Likes).notNull().defaultInt(0),
                      orm::integer("comments", &M::Comments).notNull().defaultInt(0),
                      orm::integer("saves", &M::Saves).notNull().defaultInt(0),
                      orm::integer("shares", &M::Shares).notNull().defaultInt(0),
                      orm::integer("leads", &M::Leads).notNull().defaultInt(0),
                      orm::text("recorded_at", &M::RecordedAt).notNull().indexed(),
                      orm::text("created_at", &M::CreatedAt).notNull(),
                      orm::text("updated_at", &M::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
