#include "app/screens/brands_controller.h"

#include "app/core/guard.h"

namespace orbilune::app::screens {

BrandsController::BrandsController(services::SaaSService& saas, QObject* parent)
    : core::StateNotifier<BrandsState>(BrandsState{}, parent), saas_(saas) {}

void BrandsController::load() {
  const int call = ++loads_;
  BrandsState next = state();
  next.loading = true;
  next.failed = false;
  next.error.clear();
  setState(std::move(next));
  saas_
      .listBrands()
      .then(core::Guard(this), [this, call](const services::SaaSCall<std::vector<models::BrandItem>>::Outcome& got) {
        // Loads overlap (a pull, a retry, the reload after a save): a
        // late reply of an older one must not replace a newer one's.
        if (call != loads_) return;
        BrandsState next = state();
        next.loading = false;
        next.settled = true;
        if (got) {
          next.brands = *got;
          next.everLoaded = true;
        } else {
          next.failed = true;
          next.error = got.error().text();
        }
        setState(std::move(next));
      });
}

services::SaaSCall<models::BrandItem> BrandsController::save(const std::optional<QString>& brandId,
                                                             const BrandDraft& draft) {
  const BrandDraft d = draft.trimmed();
  if (brandId) return saas_.updateBrand(*brandId, d.name, d.platform, d.positioning, d.audience);
  return saas_.createBrand(d.name, d.platform, d.positioning, d.audience);
}

}  // namespace orbilune::app::screens
