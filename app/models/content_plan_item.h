/*
 * Holds one content plan as plain values, with the table that links its JSON keys to its members.
 * fields() is that table, and toJson() passes the record to writeRecord. Kinds and states stay
 * free text, so a value the app does not know survives a read unchanged.
 */
#pragma once
// A content plan of a workspace.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/models/record.h"

namespace orbilune::app::models {

struct ContentPlanItem {
  QString id;
  QString workspaceId;
  QString brandId;
  QString title;
  QString platform;
  // This default, like those of source and status, is also the fallback of the lenient read; keep
  // the pairs equal.
  QString contentType = QStringLiteral("post");
  QString source = QStringLiteral("manual");
  QString goal;
  QString status = QStringLiteral("idea");
  QString assigneeRoleId;
  // None when no date was sent or the text did not parse, so it does not prove that the server has
  // no date.
  std::optional<QDateTime> scheduledAt;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;

  static constexpr std::string_view kRecord = "ContentPlanItem";
  static constexpr auto fields() {
    using P = ContentPlanItem;
    return std::tuple{field("id", &P::id),
                      field("workspace_id", &P::workspaceId),
                      field("brand_id", &P::brandId),
                      field("title", &P::title),
                      field("platform", &P::platform),
                      field("content_type", &P::contentType),
                      field("source", &P::source),
                      field("goal", &P::goal),
                      field("status", &P::status),
                      field("assignee_role_id", &P::assigneeRoleId),
                      field("scheduled_at", &P::scheduledAt),
                      field("created_at", &P::createdAt),
                      field("updated_at", &P::updatedAt)};
  }
  static Read<ContentPlanItem> fromJson(const Json& json) { return readRecord<ContentPlanItem>(json); }
  Json toJson() const { return writeRecord(*this); }
  // Two plans are equal only if every member is, the dates included.
  bool operator==(const ContentPlanItem&) const = default;
};

}  // namespace orbilune::app::models
