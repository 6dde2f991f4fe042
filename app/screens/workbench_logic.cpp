/*
 * Turns workbench data into what the pages show: a list's phase, a draft's first complaint and the
 * text lines of a card. The functions are pure and keep no state. Both validators trim a copy of
 * the draft first, so a field of spaces counts as empty, and nullopt means the draft passed.
 */
#include "app/screens/workbench_logic.h"

#include "app/core/format_date.h"

namespace orbilune::app::screens {

namespace {

// Tests for empty only, without trimming: a text of spaces is shown as it is.
QString orUnfilled(const QString& text) { return text.isEmpty() ? QStringLiteral("未填写") : text; }

}  // namespace

ListBody listBody(bool loading, bool failed, bool empty, bool everLoaded) {
  using core::ListPhase;
  // Must precede the failure test's fallthrough: a retry after a failed first load has everLoaded
  // still false, so it shows loading, not an empty list.
  if (loading && !everLoaded) return {ListPhase::loading, false};
  if (failed && !loading) return {ListPhase::error, false};
  // A reload after a success lands here with the flag true, so the old list stays up meanwhile.
  return {empty ? ListPhase::empty : ListPhase::loaded, loading};
}

BrandDraft BrandDraft::trimmed() const {
  // Positional: keep the order of the struct's fields, since swapped strings would still compile.
  return {name.trimmed(), platform.trimmed(), positioning.trimmed(), audience.trimmed()};
}

std::optional<QString> validateBrandDraft(const BrandDraft& draft) {
  const BrandDraft d = draft.trimmed();
  if (d.name.isEmpty()) return QStringLiteral("请先填写品牌名");
  if (d.platform.isEmpty()) return QStringLiteral("请先填写主平台");
  if (d.positioning.isEmpty()) return QStringLiteral("请先填写品牌定位");
  if (d.audience.isEmpty()) return QStringLiteral("请先填写目标受众");
  return std::nullopt;
}

QStringList brandCardLines(const models::BrandItem& brand) {
  return {QStringLiteral("定位：") + orUnfilled(brand.positioning), QStringLiteral("受众：") + orUnfilled(brand.audience),
          QStringLiteral("更新时间：") + core::formatDate(brand.updatedAt)};
}

PlanDraft PlanDraft::trimmed() const {
  return {brandId, title.trimmed(), platform.trimmed(), contentType.trimmed(), source.trimmed(), goal.trimmed(),
          status.trimmed()};
}

std::optional<QString> validatePlanDraft(const PlanDraft& draft) {
  // brandId, source and status are not checked; planCardLines has a fallback for an unmatched
  // brand.
  const PlanDraft d = draft.trimmed();
  if (d.title.isEmpty()) return QStringLiteral("请先填写选题标题");
  if (d.platform.isEmpty()) return QStringLiteral("请先填写平台");
  if (d.contentType.isEmpty()) return QStringLiteral("请先填写内容类型");
  if (d.goal.isEmpty()) return QStringLiteral("请先填写目标");
  return std::nullopt;
}

QStringList planCardLines(const models::ContentPlanItem& plan, const std::vector<models::BrandItem>& brands) {
  QString brandName = QStringLiteral("未匹配品牌");
  for (const models::BrandItem& brand : brands) {
    if (brand.id == plan.brandId) {
      brandName = brand.name;
      break;
    }
  }
  return {QStringLiteral("品牌：") + brandName,
          QStringLiteral("平台：") + plan.platform + QStringLiteral(" · 类型：") + plan.contentType,
          QStringLiteral("目标：") + orUnfilled(plan.goal), QStringLiteral("排期：") + core::formatDate(plan.scheduledAt)};
}

}  // namespace orbilune::app::screens
