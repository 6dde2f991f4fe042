/*
 * Describes one row of the table leads as plain members, which fields() pairs with column names,
 * constraints, indexes and defaults. Status, deal stage and intent level are free text: nothing in
 * the struct limits their values.
 */
#pragma once
// A lead: a prospective customer of a workspace, met on a channel, maybe
// through a content asset, with its follow-up status, deal stage and the
// notes that generated replies are appended to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Lead {
  std::string ID;
  std::string WorkspaceID;
  std::string BrandID;
  // Its column is indexed but, unlike brand_id, may be null, so a lead can be stored without a
  // source asset.
  std::string SourceAssetID;
  std::string Channel;
  std::string Nickname;
  std::string IntentLevel;
  std::string Status;
  std::string DealStage;
  // Starts at 0, as the column does, so a value not yet entered looks the same as a deal worth
  // nothing.
  int64_t DealValue = 0;
  std::string Offer;
  std::string LostReason;
  std::string Contact;
  std::string Notes;
  // The only time here that may be absent: its column has no notNull, while the other two times
  // must be set.
  std::optional<DateTime> NextFollowUpAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "leads"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    // "medium" and "new" are declared for the columns only; a Lead built in memory starts with
    // IntentLevel, Status and DealStage empty.
    return std::tuple{orm::text("id", &Lead::ID).pk(),
                      orm::text("workspace_id", &Lead::WorkspaceID).notNull().indexed(),
                      orm::text("brand_id", &Lead::BrandID).notNull().indexed(),
                      orm::text("source_asset_id", &Lead::SourceAssetID).indexed(),
                      orm::text("channel", &Lead::Channel).notNull(),
                      orm::text("nickname", &Lead::Nickname).notNull(),
                      orm::text("intent_level", &Lead::IntentLevel).notNull().defaultText("medium"),
                      orm::text("status", &Lead::Status).notNull().defaultText("new").indexed(),
                      orm::text("deal_stage", &Lead::DealStage).notNull().defaultText("new").indexed(),
                      orm::integer("deal_value", &Lead::DealValue).notNull().defaultInt(0),
                      orm::text("offer", &Lead::Offer),
                      orm::text("lost_reason", &Lead::LostReason),
                      orm::text("contact", &Lead::Contact),
                      orm::text("notes", &Lead::Notes),
                      orm::text("next_follow_up_at", &Lead::NextFollowUpAt).omitEmpty(),
                      orm::text("created_at", &Lead::CreatedAt).notNull(),
                      orm::text("updated_at", &Lead::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
