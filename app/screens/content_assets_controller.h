#pragma once
// The content assets page's flow: the brands, plans, assets and review
// items loaded together; one export at a time into the local delivery
// folder; and the hand-off of a ready asset to publish review (a review
// item created, its AI review stored), one at a time.

#include <QString>
#include <QStringList>

#include <vector>

#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/lead_item.h"
#include "app/screens/asset_delivery_logic.h"
#include "app/screens/connector_export_service.h"
#include "app/screens/workbench_load.h"
#include "app/screens/workbench_logic.h"
#include "app/services/saas_service.h"

namespace orbilune::app::platform {
class Clock;
}

namespace orbilune::app::screens {

struct ContentAssetsState {
  std::vector<models::ContentAssetItem> assets;
  std::vector<models::BrandItem> brands;
  std::vector<models::ContentPlanItem> plans;
  std::vector<models::LeadItem> leads;
  bool loading = true;
  bool failed = false;
  QString error;
  bool everLoaded = false;
  bool settled = false;
  // Page-wide: while set, no other export or hand-off starts.
  bool exporting = false;
  bool creatingReview = false;

  AssetLists lists() const { return {brands, plans}; }
  ListBody body() const { return listBody(loading, failed, assets.empty(), everLoaded); }
  bool canOpenEditors() const { return !brands.empty() && !plans.empty(); }
  bool hasDeliverableAsset() const { return readyAssetCount(assets, lists()) > 0; }
  bool operator==(const ContentAssetsState&) const = default;
};

class ContentAssetsController : public WorkbenchLoadController<ContentAssetsState> {
  Q_OBJECT
 public:
  ContentAssetsController(services::SaaSService& saas, ConnectorExportService exports, const platform::Clock& clock,
                          QObject* parent = nullptr);

  services::SaaSService& saas() { return saas_; }
  const ConnectorExportService& exports() const { return exports_; }

  // Ends true when this load worked and was the newest.
  core::Pending<bool, std::monostate> load();
  // Writes the asset's Markdown and its index record, whatever its issues
  // (the page asks first); nothing while an export runs.
  void exportAsset(const models::ContentAssetItem& asset);
  // The asset's review item made with its AI review stored; for an asset
  // that has one, openReview is told instead.
  void handOffToReview(const models::ContentAssetItem& asset);

 signals:
  void exported(const QString& text, const QString& filePath);
  // A one-off outcome for a snack bar.
  void notice(const QString& text, bool failure);
  void openReview(const models::LeadItem& lead);
  // The hand-off ended well: the page goes on to publish review.
  void handedOff(const QString& text);

 private:
  void setFlag(bool ContentAssetsState::*flag, bool on);

  services::SaaSService& saas_;
  ConnectorExportService exports_;
  const platform::Clock& clock_;
};

}  // namespace orbilune::app::screens
