/*
 * Holds one content asset as plain values, with the table that links its JSON keys to its members.
 * fields() is that table, and toJson() passes the record to writeRecord. The links to brand and
 * plan are kept as ids only, so nothing here owns or looks up those records.
 */
#pragma once
// A content asset (a draft or a published piece) of a workspace.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/models/record.h"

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
  // Matches the fallback of the lenient read; the two have to change together.
  QString status = QStringLiteral("draft");
  // None stands both for a date that was not sent and for one that did not parse.
  std::optional<QDateTime> publishedAt;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  static constexpr std::string_view kRecord = "ContentAssetItem";
  // A new member needs its own entry here, under the exact key the server uses.
  static constexpr auto fields() {
    using A = ContentAssetItem;
    return std::tuple{field("id", &A::id),
                      field("workspace_id", &A::workspaceId),
                      field("brand_id", &A::brandId),
                      field("plan_id", &A::planId),
                      field("title", &A::title),
                      field("outline", &A::outline),
                      field("body", &A::body),
                      field("cover_text", &A::coverText),
                      field("tags", &A::tags),
                      field("review", &A::review),
                      field("status", &A::status),
                      field("published_at", &A::publishedAt),
                      field("created_at", &A::createdAt),
                      field("updated_at", &A::updatedAt)};
  }
  static Read<ContentAssetItem> fromJson(const Json& json) { return readRecord<ContentAssetItem>(json); }
  Json toJson() const { return writeRecord(*this); }
  bool operator==(const ContentAssetItem&) const = default;
};

}  // namespace orbilune::app::models
