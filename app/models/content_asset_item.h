#pragma once
// A content asset (a draft or a published piece) of a workspace.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/models/json_read.h"

namespace orbilune::app::models {

struct ContentAssetItem {
  QString id;
  QString workspaceId;
  QString brandId;
  QString planId;
  QString title;
  QString outline;
  QString body;
  QString coverText;
  QString tags;  // the server sends them as one text
  QString review;
  QString status = QStringLiteral("draft");
  std::optional<QDateTime> publishedAt;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  static Read<ContentAssetItem> fromJson(const Json& json);
  bool operator==(const ContentAssetItem&) const = default;
};

}  // namespace orbilune::app::models
