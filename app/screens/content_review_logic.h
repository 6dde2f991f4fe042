#pragma once
// The rules of the content asset and review item editors that need no
// widget: the drafts and their checks (the first missing field's message,
// or none), the review time as typed and shown, and the text of a failed
// model call.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/services/saas_service.h"

namespace orbilune::app::screens {

struct AssetDraft {
  QString title, coverText, tags, status, outline, body, review;
  AssetDraft trimmed() const;
};
// Checks title, cover text, tags, body, in that order, trimmed.
std::optional<QString> validateAssetDraft(const AssetDraft& draft);

struct LeadDraft {
  QString channel, nickname, intentLevel, status, dealStage, dealValue, offer, contact, notes, followUp, lostReason;
};
// Checks title, publish context, review notes, in that order, trimmed;
// then the review time, which must be empty or readable.
std::optional<QString> validateLeadDraft(const LeadDraft& draft);
// The trimmed impact as a whole number, 0 when it is none.
int64_t parseDealValue(const QString& text);

enum class FollowUpKind { none, time, unreadable };
struct FollowUpInput {
  FollowUpKind kind = FollowUpKind::none;
  QDateTime at;  // for time: local unless the text named a zone
};
// "2026-03-08 14:05" (a blank or "T"), a date alone (local midnight), an
// optional zone; empty gives none.
FollowUpInput parseFollowUpInput(const QString& text);
// The time in local time as "2026-03-08 14:05"; empty for none.
QString formatFollowUpForInput(const std::optional<QDateTime>& at);

// A server refusal's own "error" text when its body is an object holding
// one, else the failure's text.
QString httpFailureMessage(const services::SaaSError& error);
QString httpFailureMessage(const services::ApiError& error);

}  // namespace orbilune::app::screens
