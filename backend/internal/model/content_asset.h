/*
 * Describes the content_assets table to the ORM. fields() pairs the column names with the struct's
 * members and adds the key, null, index and default rules, so the struct and that list have to
 * change together. Workspace, brand, plan and status are indexed, the columns that tie an asset to
 * other records or tell its stage.
 */
#pragma once
// A content asset: a draft (title, outline, body, cover copy, tags and a
// review note) of a brand, maybe realising a plan, moving towards publication.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ContentAsset {
  std::string ID;
  std::string WorkspaceID;
  std::string BrandID;
  // Unlike BrandID, the column has no notNull(), since an asset need not belong to a plan.
  std::string PlanID;
  std::string Title;
  std::string Outline;
  std::string Body;
  std::string CoverText;
  std::string Tags;
  std::string Review;
  // A fresh object holds an empty string here; "draft" is the column's default, not the member's.
  std::string Status;
  // Optional, so an unpublished asset holds no time at all rather than a zero one.
  std::optional<DateTime> PublishedAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "content_assets"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{orm::text("id", &ContentAsset::ID).pk(),
                      orm::text("workspace_id", &ContentAsset::WorkspaceID).notNull().indexed(),
                      orm::text("brand_id", &ContentAsset::BrandID).notNull().indexed(),
                      orm::text("plan_id", &ContentAsset::PlanID).indexed(),
                      orm::text("title", &ContentAsset::Title).notNull(),
                      orm::text("outline", &ContentAsset::Outline),
                      orm::text("body", &ContentAsset::Body),
                      orm::text("cover_text", &ContentAsset::CoverText),
                      orm::text("tags", &ContentAsset::Tags),
                      orm::text("review", &ContentAsset::Review),
                      orm::text("status", &ContentAsset::Status).notNull().defaultText("draft").indexed(),
                      orm::text("published_at", &ContentAsset::PublishedAt).omitEmpty(),
                      orm::text("created_at", &ContentAsset::CreatedAt).notNull(),
                      orm::text("updated_at", &ContentAsset::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
