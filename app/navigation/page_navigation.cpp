/*
 * Builds the hand-over as closures that each copy the router function and call it anew on every
 * use. No Router reference is kept between calls, so whatever that function captures by reference
 * must outlive the hand-over.
 */
#include "app/navigation/page_navigation.h"

#include "app/navigation/router.h"

namespace orbilune::app::navigation {

PageNavigation navigationOver(std::function<Router&()> router) {
  return PageNavigation{
      .go = [router](const QString& location) { router().go(location); },
      .push = [router](QWidget* page, PageNavigation::OnClosed onClosed) { router().push(page, std::move(onClosed)); },
      .canPop = [router] { return router().canPop(); },
      .pop = [router](const QVariant& result) { router().pop(result); },
      .close = [router](QWidget* page, const QVariant& result) { router().close(page, result); },
      .previousLocation = [router](const core::LocationAccept& accept) { return router().previousLocation(accept); },
  };
}

}  // namespace orbilune::app::navigation
