#pragma once
// A lead of a workspace (the app shows it as a publish-review item).

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/models/json_read.h"

namespace orbilune::app::models {

struct LeadItem {
  QString id;
  QString workspaceId;
  QString brandId;
  QString sourceAssetId;
  QString channel;
  QString nickname;
  QString intentLevel = QStringLiteral("medium");
  QString status = QStringLiteral("new");
  QString dealStage = QStringLiteral("new");
  int64_t dealValue = 0;
  QString offer;
  QString lostReason;
  QString contact;
  QString notes;
  std::optional<QDateTime> nextFollowUpAt;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  // Fails when deal_value is neither a number nor absent/null.
  static Read<LeadItem> fromJson(const Json& json);
  bool operator==(const LeadItem&) const = default;
};

}  // namespace orbilune::app::models
