#pragma once
// A trend item: one trending topic a workspace captured on one platform,
// entered by hand, fetched from the hotspot feed or simulated. Platform,
// risk level and status are free text; every key is always in the JSON.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct TrendItem {
  std::string ID;
  std::string WorkspaceID;
  std::string Platform;
  std::string Source;  // "manual", the feed's provider or "orbilune-simulator"
  std::string Keyword;
  std::string Title;
  std::string URL;
  int64_t HeatScore = 0;
  std::string Category;
  std::string Summary;
  std::string RiskLevel;
  std::string Status;
  DateTime CapturedAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "trend_items"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &TrendItem::ID).pk(),
        orm::text("workspace_id", &TrendItem::WorkspaceID).notNull().indexed(),
        orm::text("platform", &TrendItem::Platform).notNull().indexed(),
        orm::text("source", &TrendItem::Source).notNull().defaultText("manual"),
        orm::text("keyword", &TrendItem::Keyword).notNull().indexed(),
        orm::text("title", &TrendItem::Title).notNull(),
        orm::text("url", &TrendItem::URL),
        orm::integer("heat_score", &TrendItem::HeatScore).notNull().defaultInt(0).indexed(),
        orm::text("category", &TrendItem::Category).indexed(),
        orm::text("summary", &TrendItem::Summary),
        orm::text("risk_level", &TrendItem::RiskLevel).notNull().defaultText("low").indexed(),
        orm::text("status", &TrendItem::Status).notNull().defaultText("candidate").indexed(),
        orm::text("captured_at", &TrendItem::CapturedAt).notNull().indexed(),
        orm::text("created_at", &TrendItem::CreatedAt).notNull(),
        orm::text("updated_at", &TrendItem::UpdatedAt).notNull()
    };
  }
  // The refresh finds a topic again by workspace, platform and keyword.
  static constexpr auto indexes() {
    return std::tuple{platform::orm::namedIndex("idx_trend_lookup", "workspace_id", "platform", "keyword")};
  }
};

}  // namespace orbilune::model
