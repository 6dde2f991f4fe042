/*
 * Builds a lead leniently, with one value that can fail the read besides the check for an object:
 * deal_value has to be a number when it is there. Everything else falls back to a default text or
 * to no date.
 */
#include "app/models/lead_item.h"

namespace orbilune::app::models {

Read<LeadItem> LeadItem::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "LeadItem"); !ok) return std::unexpected(ok.error());
  // Read before the lead is filled, so a refusal returns at once. 12.9 gives 12, an absent or null
  // key gives 0, and a text gives "LeadItem: deal_value: expected a number, got a string".
  auto dealValue = readWholeNumber(json, "deal_value");
  if (!dealValue) return std::unexpected("LeadItem: " + dealValue.error());
  LeadItem l;
  l.id = readText(json, "id");
  l.workspaceId = readText(json, "workspace_id");
  l.brandId = readText(json, "brand_id");
  l.sourceAssetId = readText(json, "source_asset_id");
  l.channel = readText(json, "channel");
  l.nickname = readText(json, "nickname");
  l.intentLevel = readText(json, "intent_level", QStringLiteral("medium"));
  l.status = readText(json, "status", QStringLiteral("new"));
  l.dealStage = readText(json, "deal_stage", QStringLiteral("new"));
  l.dealValue = *dealValue;
  l.offer = readText(json, "offer");
  l.lostReason = readText(json, "lost_reason");
  l.contact = readText(json, "contact");
  l.notes = readText(json, "notes");
  l.nextFollowUpAt = readDate(json, "next_follow_up_at");
  l.createdAt = readDate(json, "created_at");
  l.updatedAt = readDate(json, "updated_at");
  return l;
}

}  // namespace orbilune::app::models
