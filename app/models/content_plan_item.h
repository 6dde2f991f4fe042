#pragma once
// A content plan of a workspace.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/models/json_read.h"

namespace orbilune::app::models {

struct ContentPlanItem {
  QString id;
  QString workspaceId;
  QString brandId;
  QString title;
  QString platform;
  QString contentType = QStringLiteral("post");
  QString source = QStringLiteral("manual");
  QString goal;
  QString status = QStringLiteral("idea");
  QString assigneeRoleId;
  std::optional<QDateTime> scheduledAt;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  static Read<ContentPlanItem> fromJson(const Json& json);
  bool operator==(const ContentPlanItem&) const = default;
};

}  // namespace orbilune::app::models
