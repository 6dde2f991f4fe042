#pragma once
// The publish review page's flow: the items, brands, assets and playbooks
// loaded together; an item's review record exported to the local delivery
// folder; and the review SOP run on an item (the playbook chosen or made,
// run, its output written back into the item), one run at a time.

#include <QString>

#include <variant>
#include <vector>

#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/lead_item.h"
#include "app/screens/connector_export_service.h"
#include "app/screens/lead_delivery_logic.h"
#include "app/screens/workbench_load.h"
#include "app/screens/workbench_logic.h"
#include "app/services/saas_service.h"

namespace orbilune::app::platform {
class Clock;
}

namespace orbilune::app::screens {

struct LeadsState {
  std::vector<models::LeadItem> leads;
  std::vector<models::BrandItem> brands;
  std::vector<models::ContentAssetItem> assets;
  std::vector<services::PlaybookItem> playbooks;
  bool loading = true;
  bool failed = false;
  QString error;
  bool everLoaded = false;
  bool settled = false;
  // An SOP run is under way; the items may not change meanwhile, or the
  // write-back would overwrite what was saved.
  bool running = false;

  LeadLists lists() const { return {brands, assets}; }
  ListBody body() const { return listBody(loading, failed, leads.empty(), everLoaded); }
  bool operator==(const LeadsState&) const = default;
};

class LeadsController : public WorkbenchLoadController<LeadsState> {
  Q_OBJECT
 public:
  LeadsController(services::SaaSService& saas, ConnectorExportService exports, const platform::Clock& clock,
                  QObject* parent = nullptr);

  services::SaaSService& saas() { return saas_; }
  const ConnectorExportService& exports() const { return exports_; }

  core::Pending<bool, std::monostate> load();
  // Refused, with what is missing, for an item that is not ready.
  void exportLead(const models::LeadItem& lead);
  void runSop(const models::LeadItem& lead);

 signals:
  void exported(const QString& text, const QString& filePath);
  void notice(const QString& text, bool failure);
  // The run ended well: the page goes on to the playbooks.
  void sopDone(const QString& text);

 private:
  void setRunning(bool running);
  // The chosen playbook, or the review SOP made now and put first.
  services::SaaSCall<services::PlaybookItem> ensureLeadPlaybook();

  services::SaaSService& saas_;
  ConnectorExportService exports_;
  const platform::Clock& clock_;
};

}  // namespace orbilune::app::screens
