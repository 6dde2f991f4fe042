#include "app/app_router.h"

#include "app/providers/app_providers.h"
#include "app/screens/launch_screen.h"
#include "app/widgets/plain_page.h"

namespace orbilune::app {

QString pageNotFoundText(const QString& location) { return QStringLiteral("页面不存在: ") + location; }

core::RouterConfig appRouterConfig(core::AppProviders& providers) {
  core::RouterConfig config;
  config.initialLocation = QStringLiteral("/launch");
  config.routes.push_back(core::RouteDef{
      .path = QStringLiteral("/launch"),
      .name = QStringLiteral("launch"),
      .build =
          [&providers](const core::RouteState&) {
            // Read at the moment of the tap: the router may have been made anew.
            return new screens::LaunchScreen(providers,
                                             [&providers](const QString& to) { providers.read(routerProvider).go(to); });
          },
  });
  config.errorPage = [](const core::RouteState& s) { return new widgets::PlainPage(pageNotFoundText(s.location)); };
  return config;
}

const core::Provider<core::Router> routerProvider("routerProvider", [](core::ProviderRef& ref) {
  ref.watch(providers::authProvider);
  auto router = std::make_unique<core::Router>(appRouterConfig(ref.container()));
  core::Router* r = router.get();
  ref.onInvalidate([r] { r->supersede(); });
  return router;
});

}  // namespace orbilune::app
