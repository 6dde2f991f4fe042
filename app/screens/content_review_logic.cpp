/*
 * Turns what is typed in the asset and review item editors into checked values, and failed calls
 * into text to show. The validators work on trimmed text without altering the draft, so a caller
 * has to trim again before sending. The time parser keeps blank apart from unreadable, which lets
 * the lead check refuse a typo yet accept no time at all.
 */
#include "app/screens/content_review_logic.h"

#include "app/models/json_read.h"

namespace orbilune::app::screens {

AssetDraft AssetDraft::trimmed() const {
  // The order must follow the struct's declaration: all members are QString, so a swap would still
  // compile.
  return {title.trimmed(),   coverText.trimmed(), tags.trimmed(),  status.trimmed(),
          outline.trimmed(), body.trimmed(),      review.trimmed()};
}

std::optional<QString> validateAssetDraft(const AssetDraft& draft) {
  const AssetDraft d = draft.trimmed();
  if (d.title.isEmpty()) return QStringLiteral("请先填写内容标题");
  if (d.coverText.isEmpty()) return QStringLiteral("请先填写封面文案");
  if (d.tags.isEmpty()) return QStringLiteral("请先填写标签");
  if (d.body.isEmpty()) return QStringLiteral("请先填写正文");
  return std::nullopt;
}

std::optional<QString> validateLeadDraft(const LeadDraft& draft) {
  if (draft.nickname.trimmed().isEmpty()) return QStringLiteral("请先填写审核标题");
  if (draft.contact.trimmed().isEmpty()) return QStringLiteral("请先填写发布上下文");
  if (draft.notes.trimmed().isEmpty()) return QStringLiteral("请先填写审核备注");
  // Sent as "no time", an unreadable one would be lost without a word.
  if (parseFollowUpInput(draft.followUp).kind == FollowUpKind::unreadable)
    return QStringLiteral("复核时间格式应为 YYYY-MM-DD HH:mm");
  return std::nullopt;
}

// " 1200 " gives 1200, while "1,200" and "12.5" are not whole numbers and give 0, the same as a
// typed 0.
int64_t parseDealValue(const QString& text) {
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

FollowUpInput parseFollowUpInput(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  const std::optional<QDateTime> at = models::parseIso8601(t.toStdString());
  if (!at || !at->isValid()) return {FollowUpKind::unreadable, {}};
  return {FollowUpKind::time, *at};
}

QString formatFollowUpForInput(const std::optional<QDateTime>& at) {
  if (!at || !at->isValid()) return {};
  return at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString httpFailureMessage(const services::ApiError& error) {
  const core::Json& body = error.body;
  if (body.is_object()) {
    const auto it = body.find("error");
    // A null "error" counts as absent and falls through to the general text.
    if (it != body.end() && !it->is_null()) return models::textForm(*it);
  }
  return error.text();
}

QString httpFailureMessage(const services::SaaSError& error) {
  if (error.kind == services::SaaSError::Kind::Request) return httpFailureMessage(error.request);
  return error.text();
}

}  // namespace orbilune::app::screens
