/*
 * Builds a brand leniently: only a value that is no JSON object fails the read, since each key has
 * a default for what is absent or does not parse.
 */
#include "app/models/brand_item.h"

namespace orbilune::app::models {

Read<BrandItem> BrandItem::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "BrandItem"); !ok) return std::unexpected(ok.error());
  BrandItem b;
  b.id = readText(json, "id");
  b.workspaceId = readText(json, "workspace_id");
  b.name = readText(json, "name");
  // An empty text that the server sends stays empty; "mixed" stands in only for an absent or null
  // key.
  b.platform = readText(json, "platform", QStringLiteral("mixed"));
  b.positioning = readText(json, "positioning");
  b.audience = readText(json, "audience");
  b.createdAt = readDate(json, "created_at");
  b.updatedAt = readDate(json, "updated_at");
  return b;
}

}  // namespace orbilune::app::models
