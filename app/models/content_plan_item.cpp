/*
 * Builds a content plan leniently: only a value that is no object is refused, and missing texts or
 * unreadable dates take their defaults.
 */
#include "app/models/content_plan_item.h"

namespace orbilune::app::models {

Read<ContentPlanItem> ContentPlanItem::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "ContentPlanItem"); !ok) return std::unexpected(ok.error());
  ContentPlanItem p;
  p.id = readText(json, "id");
  p.workspaceId = readText(json, "workspace_id");
  p.brandId = readText(json, "brand_id");
  p.title = readText(json, "title");
  p.platform = readText(json, "platform");
  // These three defaults repeat the member defaults in the header. They replace absent and null
  // keys, not an empty text, which is kept.
  p.contentType = readText(json, "content_type", QStringLiteral("post"));
  p.source = readText(json, "source", QStringLiteral("manual"));
  p.goal = readText(json, "goal");
  p.status = readText(json, "status", QStringLiteral("idea"));
  p.assigneeRoleId = readText(json, "assignee_role_id");
  p.scheduledAt = readDate(json, "scheduled_at");
  p.createdAt = readDate(json, "created_at");
  p.updatedAt = readDate(json, "updated_at");
  return p;
}

}  // namespace orbilune::app::models
