#pragma once
// What the content assets page derives from its four lists: each asset's
// export issues and readiness, the delivery order, the header's stage and
// next action, the names a card shows, and the review item of an asset.

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/lead_item.h"

namespace orbilune::app::screens {

struct AssetLists {
  const std::vector<models::BrandItem>& brands;
  const std::vector<models::ContentPlanItem>& plans;
};

// In order: "未匹配品牌", "未关联计划", "缺少标题", "缺少正文", "缺少封面文案",
// "缺少标签".
QStringList assetExportIssues(const models::ContentAssetItem& asset, AssetLists lists);
bool isAssetDeliveryReady(const models::ContentAssetItem& asset, AssetLists lists);
QString assetReadinessLabel(const QStringList& issues);
QColor assetReadinessColor(const QStringList& issues);
// Not ready before ready, then the newest updated_at first (none counts as
// the epoch); a stable sort, so equal assets keep the server's order.
std::vector<models::ContentAssetItem> deliverySortedAssets(const std::vector<models::ContentAssetItem>& assets,
                                                           AssetLists lists);
int readyAssetCount(const std::vector<models::ContentAssetItem>& assets, AssetLists lists);
QString assetDeliveryStageLabel(const std::vector<models::ContentAssetItem>& assets, AssetLists lists);
QString assetDeliveryNextAction(const std::vector<models::ContentAssetItem>& assets, AssetLists lists);
QString brandNameOf(const QString& brandId, const std::vector<models::BrandItem>& brands);
QString planTitleOf(const QString& planId, const std::vector<models::ContentPlanItem>& plans);
// The first review item made from the asset.
std::optional<models::LeadItem> findLeadByAsset(const QString& assetId, const std::vector<models::LeadItem>& leads);
QStringList assetCardLines(const models::ContentAssetItem& asset, AssetLists lists);

// The review item the hand-off creates for an asset, and the AI review's goal.
struct AssetReviewHandoff {
  QString title;  // T: the trimmed title, or "未命名内容"
  QString nickname, contact, notes, goal;
};
AssetReviewHandoff assetReviewHandoff(const models::ContentAssetItem& asset);

}  // namespace orbilune::app::screens
