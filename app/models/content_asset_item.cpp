/*
 * Builds a content asset leniently: after the check for an object no key can fail the read, as
 * texts fall back to a default and dates to none.
 */
#include "app/models/content_asset_item.h"

namespace orbilune::app::models {

Read<ContentAssetItem> ContentAssetItem::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "ContentAssetItem"); !ok) return std::unexpected(ok.error());
  ContentAssetItem a;
  a.id = readText(json, "id");
  a.workspaceId = readText(json, "workspace_id");
  a.brandId = readText(json, "brand_id");
  a.planId = readText(json, "plan_id");
  a.title = readText(json, "title");
  a.outline = readText(json, "outline");
  a.body = readText(json, "body");
  a.coverText = readText(json, "cover_text");
  // Any kind of value is taken as text, so a list ["a","b"] would be kept as its JSON text and not
  // split.
  a.tags = readText(json, "tags");
  a.review = readText(json, "review");
  // Only an absent or null status becomes "draft"; an unknown status is kept as sent.
  a.status = readText(json, "status", QStringLiteral("draft"));
  a.publishedAt = readDate(json, "published_at");
  a.createdAt = readDate(json, "created_at");
  a.updatedAt = readDate(json, "updated_at");
  return a;
}

}  // namespace orbilune::app::models
