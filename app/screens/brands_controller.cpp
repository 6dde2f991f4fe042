#include "app/screens/brands_controller.h"

#include "app/core/guard.h"
#include "app/providers/app_providers.h"

namespace orbilune::app::screens {

BrandsController::BrandsController(core::AppProviders& providers, QObject* parent)
    : core::StateNotifier<BrandsState>(BrandsState{}, parent), providers_(providers) {}

void BrandsController::load() {
  const int call = ++loads_;
  BrandsState next = state();
  next.loading = true;
  next.failed = false;
  next.error.clear();
  setState(std::move(next));
  providers_.read(providers::saasServiceProvider)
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
  services::SaaSService& saas = providers_.read(providers::saasServiceProvider);
  if (brandId) return saas.updateBrand(*brandId, d.name, d.platform, d.positioning, d.audience);
  return saas.createBrand(d.name, d.platform, d.positioning, d.audience);
}

}  // namespace orbilune::app::screens
