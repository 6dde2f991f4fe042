#pragma once
// The brand archive's flow: loads the workspace's brands (a reload keeps
// the last good list; only the newest load may set the list or the error)
// and saves a brand.

#include <QString>

#include <optional>
#include <vector>

#include "app/models/brand_item.h"
#include "app/screens/workbench_load.h"
#include "app/screens/workbench_logic.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

struct BrandsState {
  // The brands of the last good load, in the server's order.
  std::vector<models::BrandItem> brands;
  bool loading = true;
  // The text of the newest load's failure.
  bool failed = false;
  QString error;
  bool everLoaded = false;
  // The first load has ended, well or not.
  bool settled = false;

  bool hasRealBrand() const { return !brands.empty(); }
  ListBody body() const { return listBody(loading, failed, brands.empty(), everLoaded); }
  bool operator==(const BrandsState&) const = default;
};

class BrandsController : public WorkbenchLoadController<BrandsState> {
  Q_OBJECT
 public:
  explicit BrandsController(services::SaaSService& saas, QObject* parent = nullptr);

  void load();
  // Creates the brand, or updates the one with that id, from the trimmed draft.
  services::SaaSCall<models::BrandItem> save(const std::optional<QString>& brandId, const BrandDraft& draft);

 private:
  services::SaaSService& saas_;
};

}  // namespace orbilune::app::screens
