#pragma once
// A workspace's brand as the server lists it.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/models/json_read.h"

namespace orbilune::app::models {

struct BrandItem {
  QString id;
  QString workspaceId;
  QString name;
  QString platform = QStringLiteral("mixed");
  QString positioning;
  QString audience;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  static Read<BrandItem> fromJson(const Json& json);
  bool operator==(const BrandItem&) const = default;
};

}  // namespace orbilune::app::models
