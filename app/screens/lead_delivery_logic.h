#pragma once
// What the publish review page derives from its lists: each item's
// delivery issue and readiness, the delivery order, the header's stage and
// next action, the card's colour and lines, the review SOP it runs, the
// SOP's input and the notes written back after a run.

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/lead_item.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

struct LeadLists {
  const std::vector<models::BrandItem>& brands;
  const std::vector<models::ContentAssetItem>& assets;
};

QStringList leadMissingItems(const models::LeadItem& lead);
// "待补齐：…" or "内容可发布：来源、上下文、审核备注和复核时间均已齐备".
QString leadDeliveryIssue(const models::LeadItem& lead);
bool isLeadDeliveryReady(const models::LeadItem& lead);
// The issue without its first "待补齐：".
QString leadMissingText(const models::LeadItem& lead);
int readyLeadCount(const std::vector<models::LeadItem>& leads);
// Not ready before ready, then the earliest review time first, none last;
// stable, so equal items keep the server's order.
std::vector<models::LeadItem> deliverySortedLeads(const std::vector<models::LeadItem>& leads);
QString leadDeliveryStageLabel(const std::vector<models::LeadItem>& leads);
QString leadDeliveryNextAction(const std::vector<models::LeadItem>& leads);
QColor leadAccent(const models::LeadItem& lead, const QDateTime& now);
QString followUpLabel(const std::optional<QDateTime>& at);
QString leadAssetTitle(const models::LeadItem& lead, const std::vector<models::ContentAssetItem>& assets);
QString leadBrandName(const models::LeadItem& lead, const std::vector<models::BrandItem>& brands);
QStringList leadCardLines(const models::LeadItem& lead, LeadLists lists);

// The first playbook (server order) whose name, scenario and steps name a
// review word; else the first; none for an empty list.
std::optional<services::PlaybookItem> suggestedPlaybook(const std::vector<services::PlaybookItem>& playbooks);
// The review SOP made when the workspace has no playbook.
struct PlaybookDraft {
  QString name, scenario, steps;
};
PlaybookDraft leadReviewPlaybook();
QString buildLeadPlaybookInput(const models::LeadItem& lead, LeadLists lists);
QString mergeSopNotes(const QString& oldNotes, const QString& playbookName, const QString& output);
// The update written back after a run: the loaded values, the merged
// notes, the review time (kept, else now + 1 day) and new → contacted.
services::LeadInput leadAfterSop(const models::LeadItem& lead, const QString& notes, const QDateTime& now);

}  // namespace orbilune::app::screens
