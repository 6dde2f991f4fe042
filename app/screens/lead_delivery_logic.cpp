/*
 * Turns review items into what the review page shows and sends, with no state of its own.
 * leadMissingItems() is the base rule: the issue text, readiness, ready count, sort order, stage
 * label and next action are all built on it, so a change there moves them together. The later
 * functions cover a review run: choosing or drafting a playbook, writing its input text, merging
 * its output into the notes and building the update to store. The current time is passed in rather
 * than read, so results depend on the arguments alone.
 */
#include "app/screens/lead_delivery_logic.h"

#include <algorithm>

#include "app/core/app_theme.h"
#include "app/screens/asset_delivery_logic.h"

namespace orbilune::app::screens {

namespace {

// leadDeliveryIssue() adds this prefix and leadMissingText() strips it, so both must use the same
// constant.
const QString kMissingPrefix = QStringLiteral("待补齐：");

// The comparison is exact, so a status with other casing or stray spaces counts as open.
bool isClosed(const models::LeadItem& lead) {
  return lead.status == QStringLiteral("won") || lead.status == QStringLiteral("lost");
}

QString textOr(const QString& text, const QString& fallback) { return text.isEmpty() ? fallback : text; }

}  // namespace

// Text of nothing but spaces counts as missing. A won or lost item needs no review time, so a won
// item with its source, context and notes filled in returns an empty list, which means ready.
QStringList leadMissingItems(const models::LeadItem& lead) {
  QStringList missing;
  if (lead.sourceAssetId.trimmed().isEmpty()) missing << QStringLiteral("未关联来源内容");
  if (lead.contact.trimmed().isEmpty()) missing << QStringLiteral("缺少发布上下文");
  if (lead.notes.trimmed().isEmpty()) missing << QStringLiteral("缺少审核备注");
  if (!lead.nextFollowUpAt && !isClosed(lead)) missing << QStringLiteral("未设置复核时间");
  return missing;
}

// With context and notes missing the result is "待补齐：缺少发布上下文、缺少审核备注".
QString leadDeliveryIssue(const models::LeadItem& lead) {
  const QStringList missing = leadMissingItems(lead);
  if (missing.isEmpty()) return QStringLiteral("内容可发布：来源、上下文、审核备注和复核时间均已齐备");
  return kMissingPrefix + missing.join(QStringLiteral("、"));
}

bool isLeadDeliveryReady(const models::LeadItem& lead) { return leadMissingItems(lead).isEmpty(); }

// A ready item has no prefix to strip, so its full "内容可发布" sentence comes back; callers wanting
// just gaps must check readiness first, as leadDeliveryNextAction() does.
QString leadMissingText(const models::LeadItem& lead) {
  QString issue = leadDeliveryIssue(lead);
  const qsizetype at = issue.indexOf(kMissingPrefix);
  if (at >= 0) issue.remove(at, kMissingPrefix.size());
  return issue;
}

int readyLeadCount(const std::vector<models::LeadItem>& leads) {
  return static_cast<int>(std::count_if(leads.begin(), leads.end(), isLeadDeliveryReady));
}

// Sorts a copy and leaves the caller's list alone. A ready item due at 9:00, an unready one with
// no time and an unready one due at 10:00 come out as the 10:00 item, the one with no time, then
// the ready one.
std::vector<models::LeadItem> deliverySortedLeads(const std::vector<models::LeadItem>& leads) {
  std::vector<models::LeadItem> out = leads;
  std::stable_sort(out.begin(), out.end(), [](const models::LeadItem& a, const models::LeadItem& b) {
    const bool ra = isLeadDeliveryReady(a), rb = isLeadDeliveryReady(b);
    if (ra != rb) return !ra;
    if (a.nextFollowUpAt.has_value() != b.nextFollowUpAt.has_value()) return a.nextFollowUpAt.has_value();
    // Here either both items have a time or neither does. Two without one compare as equal, which
    // the sort requires and which avoids reading an empty optional.
    return a.nextFollowUpAt && *a.nextFollowUpAt < *b.nextFollowUpAt;
  });
  return out;
}

// With five items of which three are ready, open is 2 and the label asks for two to be completed.
// An empty list is handled first, as it would otherwise also give 0 and read as finished.
QString leadDeliveryStageLabel(const std::vector<models::LeadItem>& leads) {
  if (leads.empty()) return QStringLiteral("等待首批待审内容");
  const int open = static_cast<int>(leads.size()) - readyLeadCount(leads);
  if (open == 0) return QStringLiteral("待发布内容审核已达标");
  return QStringLiteral("优先补齐 %1 条待审内容").arg(open);
}

// Names the first unready item in delivery order, so the header agrees with the top of the sorted
// list. An empty list gets the same closing text as one where everything is ready.
QString leadDeliveryNextAction(const std::vector<models::LeadItem>& leads) {
  for (const models::LeadItem& lead : deliverySortedLeads(leads)) {
    if (isLeadDeliveryReady(lead)) continue;
    return textOr(lead.nickname, QStringLiteral("未命名审核项")) + QStringLiteral("：") + leadMissingText(lead);
  }
  return QStringLiteral("可继续推进发布 SOP，沉淀下一轮发布执行记录。");
}

// The order of the tests sets the priority: a closed item never turns amber for an old review
// time, and an overdue one shows amber even at high level. A time equal to now is not yet overdue.
QColor leadAccent(const models::LeadItem& lead, const QDateTime& now) {
  if (lead.status == QStringLiteral("won")) return core::AppColors::readyGreen;
  if (lead.status == QStringLiteral("lost")) return core::AppColors::secondaryText;
  if (lead.nextFollowUpAt && *lead.nextFollowUpAt < now) return core::AppColors::warningAmber;
  if (lead.intentLevel == QStringLiteral("high")) return core::AppColors::accentViolet;
  return core::AppColors::readyGreen;
}

// An optional that holds an invalid QDateTime reads as not set. Valid times are converted to the
// user's local zone for display.
QString followUpLabel(const std::optional<QDateTime>& at) {
  if (!at || !at->isValid()) return QStringLiteral("未设置复核时间");
  return at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// An id that is not in the list gets the same text as no id, so the card never shows a raw id.
QString leadAssetTitle(const models::LeadItem& lead, const std::vector<models::ContentAssetItem>& assets) {
  if (lead.sourceAssetId.isEmpty()) return QStringLiteral("未关联内容");
  const auto it = std::find_if(assets.begin(), assets.end(), [&](const auto& a) { return a.id == lead.sourceAssetId; });
  return it == assets.end() ? QStringLiteral("未关联内容") : it->title;
}

QString leadBrandName(const models::LeadItem& lead, const std::vector<models::BrandItem>& brands) {
  return brandNameOf(lead.brandId, brands);
}

// LeadLists holds references, so both lists must stay alive during the call; passing it by value
// copies no items.
QStringList leadCardLines(const models::LeadItem& lead, LeadLists lists) {
  return {QStringLiteral("品牌：") + leadBrandName(lead, lists.brands),
          QStringLiteral("发布渠道：") + lead.channel + QStringLiteral(" · 审核等级：") + lead.intentLevel,
          QStringLiteral("审核阶段：") + lead.dealStage + QStringLiteral(" · 预估影响：") + QString::number(lead.dealValue),
          QStringLiteral("来源内容：") + leadAssetTitle(lead, lists.assets),
          QStringLiteral("复核时间：") + followUpLabel(lead.nextFollowUpAt),
          leadDeliveryIssue(lead)};
}

std::optional<services::PlaybookItem> suggestedPlaybook(const std::vector<services::PlaybookItem>& playbooks) {
  if (playbooks.empty()) return std::nullopt;
  for (const services::PlaybookItem& p : playbooks) {
    // The spaces between the fields keep a word from being matched across the end of one and the
    // start of the next.
    const QString text = (p.name + u' ' + p.scenario + u' ' + p.steps).toLower();
    // The words are tried within one playbook before moving on, so list order decides: an early
    // playbook naming the last word beats a later one naming the first.
    for (const char16_t* word : {u"审核", u"发布", u"内容", u"复核"}) {
      if (text.contains(QString::fromUtf16(word))) return p;
    }
  }
  return playbooks.front();
}

PlaybookDraft leadReviewPlaybook() {
  // The values are matched by position to name, scenario and steps, so reordering the struct's
  // fields would swap the texts.
  return {QStringLiteral("待发布内容审核 SOP"), QStringLiteral("把待发布内容转成可复核、可落盘、可发布的审核动作。"),
          QStringLiteral("1. 识别内容来源、发布渠道、审核等级和当前阶段。\n"
                         "2. 补齐发布上下文、风险备注、修改建议和复核时间。\n"
                         "3. 判断是否存在平台合规、品牌口径或事实准确性风险。\n"
                         "4. 给出可执行的修改建议和发布结论。\n"
                         "5. 确认是否可进入发布 SOP 或需要退回重写。")};
}

// Builds one labelled line per field under the instruction. Empty offer, context and notes become
// "待补充", so the gap is stated in the input, while channel, level, status and stage are passed as
// stored.
QString buildLeadPlaybookInput(const models::LeadItem& lead, LeadLists lists) {
  const QString later = QStringLiteral("待补充");
  return QStringList{
      QStringLiteral("请基于这条待发布内容执行审核 SOP，并输出发布结论、风险点、修改建议和需要老板确认的信息。"),
      QStringLiteral("审核标题：") + textOr(lead.nickname, QStringLiteral("未命名审核项")),
      QStringLiteral("品牌：") + leadBrandName(lead, lists.brands),
      QStringLiteral("来源内容：") + leadAssetTitle(lead, lists.assets),
      QStringLiteral("发布渠道：") + lead.channel,
      QStringLiteral("审核等级：") + lead.intentLevel,
      QStringLiteral("当前状态：") + lead.status,
      QStringLiteral("审核阶段：") + lead.dealStage,
      QStringLiteral("预估影响：") + QString::number(lead.dealValue),
      QStringLiteral("发布说明/产品：") + textOr(lead.offer, later),
      QStringLiteral("发布上下文：") + textOr(lead.contact, later),
      QStringLiteral("审核备注：") + textOr(lead.notes, later),
      QStringLiteral("复核时间：") + followUpLabel(lead.nextFollowUpAt)}
      .join(u'\n');
}

// Appends and never replaces, so repeated runs build up a log below the earlier notes. Blank
// output still leaves a record with a standard sentence, and blank old notes add no leading empty
// lines.
QString mergeSopNotes(const QString& oldNotes, const QString& playbookName, const QString& output) {
  const QString record = QStringLiteral("SOP 执行记录（") + playbookName + QStringLiteral("）：\n") +
                         textOr(output.trimmed(), QStringLiteral("SOP 已执行，待复核输出。"));
  const QString old = oldNotes.trimmed();
  return old.isEmpty() ? record : old + QStringLiteral("\n\n") + record;
}

// Status and stage advance separately: an item with status "new" and stage "won" becomes
// "contacted" and stays "won". Fields not meant to change are copied across, and an existing
// review time is kept even when it has passed.
services::LeadInput leadAfterSop(const models::LeadItem& lead, const QString& notes, const QDateTime& now) {
  const QString contacted = QStringLiteral("contacted");
  const QString fresh = QStringLiteral("new");
  return {.brandId = lead.brandId,
          .sourceAssetId = lead.sourceAssetId,
          .channel = lead.channel,
          .nickname = lead.nickname,
          .intentLevel = lead.intentLevel,
          .status = lead.status == fresh ? contacted : lead.status,
          .dealStage = lead.dealStage == fresh ? contacted : lead.dealStage,
          .dealValue = lead.dealValue,
          .offer = lead.offer,
          .lostReason = lead.lostReason,
          .contact = lead.contact,
          .notes = notes,
          .nextFollowUpAt = lead.nextFollowUpAt ? *lead.nextFollowUpAt : now.addSecs(86400)};
}

}  // namespace orbilune::app::screens
