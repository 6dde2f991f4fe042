/*
 * Judges whether content assets are complete enough to export and turns that verdict into labels,
 * a colour, an order and texts. Everything rests on the list from assetExportIssues: an asset is
 * ready exactly when it is empty, and the count, sorting, stage line and card all follow from it.
 * No state is kept, so each call checks again against the brands and plans passed in.
 */
#include "app/screens/asset_delivery_logic.h"

#include <algorithm>

#include "app/core/app_theme.h"

namespace orbilune::app::screens {

namespace {

// Returns a pointer into the vector, or null when no id matches. It holds only while that vector
// lives and isn't resized; with duplicate ids the first one wins.
template <class Item>
const Item* firstWithId(const std::vector<Item>& items, const QString& id) {
  const auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == id; });
  return it == items.end() ? nullptr : &*it;
}

QString orUnset(const QString& text) { return text.isEmpty() ? QStringLiteral("未填写") : text; }

}  // namespace

// Issues come in a fixed order, which the joined texts keep. Brand and plan must be found in the
// lists, so an id whose entry is gone counts as an issue; texts made only of spaces count as
// missing.
QStringList assetExportIssues(const models::ContentAssetItem& asset, AssetLists lists) {
  QStringList issues;
  if (!firstWithId(lists.brands, asset.brandId)) issues << QStringLiteral("未匹配品牌");
  if (!firstWithId(lists.plans, asset.planId)) issues << QStringLiteral("未关联计划");
  if (asset.title.trimmed().isEmpty()) issues << QStringLiteral("缺少标题");
  if (asset.body.trimmed().isEmpty()) issues << QStringLiteral("缺少正文");
  if (asset.coverText.trimmed().isEmpty()) issues << QStringLiteral("缺少封面文案");
  if (asset.tags.trimmed().isEmpty()) issues << QStringLiteral("缺少标签");
  return issues;
}

bool isAssetDeliveryReady(const models::ContentAssetItem& asset, AssetLists lists) {
  return assetExportIssues(asset, lists).isEmpty();
}

QString assetReadinessLabel(const QStringList& issues) {
  return issues.isEmpty() ? QStringLiteral("可导出") : QStringLiteral("待补 %1 项").arg(issues.size());
}

QColor assetReadinessColor(const QStringList& issues) {
  return issues.isEmpty() ? core::AppColors::readyGreen : core::AppColors::warningAmber;
}

std::vector<models::ContentAssetItem> deliverySortedAssets(const std::vector<models::ContentAssetItem>& assets,
                                                           AssetLists lists) {
  // Readiness and time are worked out once per asset, so the comparator needs no list lookups, and
  // the sort moves small records instead of whole assets.
  struct Keyed {
    bool ready;
    qint64 updated;
    const models::ContentAssetItem* asset;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(assets.size());
  for (const auto& a : assets) {
    // A missing or invalid date counts as 0, which puts it behind later dates in its group.
    keyed.push_back({isAssetDeliveryReady(a, lists),
                     a.updatedAt && a.updatedAt->isValid() ? a.updatedAt->toMSecsSinceEpoch() : 0, &a});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
    // Open assets come before ready ones, then the newest first. Ready at 300, open at 100 and
    // open at 200 become open 200, open 100, ready 300; ties keep their input order.
    if (x.ready != y.ready) return !x.ready;
    return x.updated > y.updated;
  });
  std::vector<models::ContentAssetItem> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(*k.asset);
  return out;
}

int readyAssetCount(const std::vector<models::ContentAssetItem>& assets, AssetLists lists) {
  return static_cast<int>(
      std::count_if(assets.begin(), assets.end(), [&](const auto& a) { return isAssetDeliveryReady(a, lists); }));
}

QString assetDeliveryStageLabel(const std::vector<models::ContentAssetItem>& assets, AssetLists lists) {
  // Must come first: with no assets the open count is also 0 and would read as finished.
  if (assets.empty()) return QStringLiteral("等待首批内容资产");
  const int open = static_cast<int>(assets.size()) - readyAssetCount(assets, lists);
  if (open == 0) return QStringLiteral("内容资产交付已达标");
  return QStringLiteral("优先补齐 %1 条内容资产").arg(open);
}

QString assetDeliveryNextAction(const std::vector<models::ContentAssetItem>& assets, AssetLists lists) {
  // Open assets sort first, so the one named is the most recently updated open asset. An empty
  // list, like a fully ready one, falls through to the closing text.
  for (const auto& a : deliverySortedAssets(assets, lists)) {
    const QStringList issues = assetExportIssues(a, lists);
    if (issues.isEmpty()) continue;
    const QString title = a.title.isEmpty() ? QStringLiteral("未命名内容") : a.title;
    return title + QStringLiteral("：") + issues.join(QStringLiteral("、"));
  }
  return QStringLiteral("可继续导出到本地 Connector，形成客户可回查证据。");
}

QString brandNameOf(const QString& brandId, const std::vector<models::BrandItem>& brands) {
  const auto* b = firstWithId(brands, brandId);
  return b ? b->name : QStringLiteral("未匹配品牌");
}

QString planTitleOf(const QString& planId, const std::vector<models::ContentPlanItem>& plans) {
  const auto* p = firstWithId(plans, planId);
  return p ? p->title : QStringLiteral("未关联计划");
}

// Returns a copy of the first match in list order, even if several leads share the asset.
std::optional<models::LeadItem> findLeadByAsset(const QString& assetId, const std::vector<models::LeadItem>& leads) {
  const auto it = std::find_if(leads.begin(), leads.end(), [&](const auto& l) { return l.sourceAssetId == assetId; });
  if (it == leads.end()) return std::nullopt;
  return *it;
}

QStringList assetCardLines(const models::ContentAssetItem& asset, AssetLists lists) {
  const QStringList issues = assetExportIssues(asset, lists);
  return {QStringLiteral("品牌：") + brandNameOf(asset.brandId, lists.brands),
          QStringLiteral("计划：") + planTitleOf(asset.planId, lists.plans),
          QStringLiteral("封面文案：") + orUnset(asset.coverText),
          QStringLiteral("标签：") + orUnset(asset.tags),
          QStringLiteral("导出前检查：") +
              (issues.isEmpty() ? QStringLiteral("品牌、计划、标题、正文、封面文案和标签均已齐备")
                                : issues.join(QStringLiteral("、")))};
}

AssetReviewHandoff assetReviewHandoff(const models::ContentAssetItem& asset) {
  const QString t = asset.title.trimmed().isEmpty() ? QStringLiteral("未命名内容") : asset.title.trimmed();
  // The values are filled in by position, so their order must match AssetReviewHandoff.
  return {t,
          t + QStringLiteral(" 审核"),
          QStringLiteral("来自内容资产《") + t + QStringLiteral("》的待发布审核，待补充平台、发布时间和发布上下文。"),
          QStringLiteral("来自内容资产《") + t + QStringLiteral("》的首轮审核，待确认合规风险、品牌口径和修改建议。"),
          QStringLiteral("基于内容《") + t + QStringLiteral("》完成发布前审核，确认风险点、修改建议和发布结论。")};
}

}  // namespace orbilune::app::screens
