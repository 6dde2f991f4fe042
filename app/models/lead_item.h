/*
 * Keeps one lead as plain data and maps it to and from JSON through a single list, fields().
 * fromJson fills a default-built lead by walking that list, and toJson walks it again to write
 * each member under the same key, so one entry covers both directions.
 */
#pragma once
// A lead of a workspace (the app shows it as a publish-review item).

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/models/record.h"

namespace orbilune::app::models {

struct LeadItem {
  QString id;
  QString workspaceId;
  QString brandId;
  QString sourceAssetId;
  QString channel;
  QString nickname;
  // This default, like the two below, survives only when the key is absent or null. Unknown names
  // are kept as text, not refused.
  QString intentLevel = QStringLiteral("medium");
  QString status = QStringLiteral("new");
  QString dealStage = QStringLiteral("new");
  int64_t dealValue = 0;  // a deal_value that is neither a number nor null fails the read
  QString offer;
  QString lostReason;
  QString contact;
  QString notes;
  // None is written back as null, so the key stays in the output.
  std::optional<QDateTime> nextFollowUpAt;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  static constexpr std::string_view kRecord = "LeadItem";
  static constexpr auto fields() {
    using L = LeadItem;
    // A member left out here would be neither read nor written, yet operator== would still compare
    // it.
    return std::tuple{field("id", &L::id),
                      field("workspace_id", &L::workspaceId),
                      field("brand_id", &L::brandId),
                      field("source_asset_id", &L::sourceAssetId),
                      field("channel", &L::channel),
                      field("nickname", &L::nickname),
                      field("intent_level", &L::intentLevel),
                      field("status", &L::status),
                      field("deal_stage", &L::dealStage),
                      field("deal_value", &L::dealValue),
                      field("offer", &L::offer),
                      field("lost_reason", &L::lostReason),
                      field("contact", &L::contact),
                      field("notes", &L::notes),
                      field("next_follow_up_at", &L::nextFollowUpAt),
                      field("created_at", &L::createdAt),
                      field("updated_at", &L::updatedAt)};
  }
  static Read<LeadItem> fromJson(const Json& json) { return readRecord<LeadItem>(json); }
  Json toJson() const { return writeRecord(*this); }
  bool operator==(const LeadItem&) const = default;
};

}  // namespace orbilune::app::models
