/*
 * Holds one brand as plain values, with a table that ties each JSON key to the member it fills.
 * fields() is that table, and toJson() hands the record to writeRecord to be turned into JSON.
 */
#pragma once
// A workspace's brand as the server lists it.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/models/record.h"

namespace orbilune::app::models {

struct BrandItem {
  QString id;
  QString workspaceId;
  QString name;
  // The same default as in the lenient read, so a brand made in code and one read without a
  // platform agree; change both together.
  QString platform = QStringLiteral("mixed");
  QString positioning;
  QString audience;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  static constexpr std::string_view kRecord = "BrandItem";
  static constexpr auto fields() {
    return std::tuple{field("id", &BrandItem::id),
                      field("workspace_id", &BrandItem::workspaceId),
                      field("name", &BrandItem::name),
                      field("platform", &BrandItem::platform),
                      field("positioning", &BrandItem::positioning),
                      field("audience", &BrandItem::audience),
                      field("created_at", &BrandItem::createdAt),
                      field("updated_at", &BrandItem::updatedAt)};
  }
  static Read<BrandItem> fromJson(const Json& json) { return readRecord<BrandItem>(json); }
  Json toJson() const { return writeRecord(*this); }
  // Compares member by member, so a new member takes part by itself, while fields() has to be
  // extended by hand.
  bool operator==(const BrandItem&) const = default;
};

}  // namespace orbilune::app::models
