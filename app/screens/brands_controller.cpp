/*
 * Links the brand archive to the SaaS service: a finished load replaces the state's whole list,
 * while a save only hands back the service's call and leaves the list as it was, so the caller
 * starts the reload.
 */
#include "app/screens/brands_controller.h"

namespace orbilune::app::screens {

BrandsController::BrandsController(services::SaaSService& saas, QObject* parent)
    : WorkbenchLoadController<BrandsState>(BrandsState{}, parent), saas_(saas) {}

void BrandsController::load() {
  runLoad(saas_.listBrands(), [](BrandsState& s, const std::vector<models::BrandItem>& brands) { s.brands = brands; });
}

services::SaaSCall<models::BrandItem> BrandsController::save(const std::optional<QString>& brandId,
                                                             const BrandDraft& draft) {
  const BrandDraft d = draft.trimmed();
  // The id's presence alone decides, so an empty string still updates.
  if (brandId) return saas_.updateBrand(*brandId, d.name, d.platform, d.positioning, d.audience);
  return saas_.createBrand(d.name, d.platform, d.positioning, d.audience);
}

}  // namespace orbilune::app::screens
