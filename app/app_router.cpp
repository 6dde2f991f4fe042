#include "app/app_router.h"

#include "app/providers/app_providers.h"
#include "app/providers/chat_providers.h"
#include "app/screens/chat_history_screen.h"
#include "app/screens/launch_screen.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/settings_screen.h"
#include "app/screens/social_ops_screen.h"
#include "app/screens/stand_in_screen.h"
#include "app/screens/welcome_screen.h"
#include "app/widgets/plain_page.h"

namespace orbilune::app {

namespace {

using core::RouteDef;
using core::RouteState;

QWidget* standIn(const char* screen, const QString& argument = {}) {
  return new screens::StandInScreen(QString::fromLatin1(screen), argument);
}

// The screens of the table that come with their own parts of the app;
// until then each is a stand-in that names it.
QWidget* projectChatScreen(const QString& projectId) { return standIn("ProjectChatScreen", projectId); }

bool socialOpsConsoleView(const RouteState& s) {
  const QString view = s.queryParam(QStringLiteral("view")).value_or(QString());
  return view == QLatin1String("trends") || view == QLatin1String("data");
}

RouteDef page(const char* path, const char* name, core::PageBuilder build) {
  return RouteDef{.path = QString::fromLatin1(path), .name = QString::fromLatin1(name), .build = std::move(build)};
}

RouteDef standInPage(const char* path, const char* name, const char* screen) {
  return page(path, name, [screen](const RouteState&) { return standIn(screen); });
}

RouteDef forwardToSocialOps(const char* path) {
  return RouteDef{.path = QString::fromLatin1(path),
                  .redirect = [](const RouteState&) { return std::optional<QString>(QStringLiteral("/social-ops")); }};
}

}  // namespace

QString pageNotFoundText(const QString& location) { return QStringLiteral("页面不存在: ") + location; }

core::RouterConfig appRouterConfig(core::AppProviders& providers) {
  // Screens read the router at the moment of the tap: it may have been made anew.
  core::AppProviders* container = &providers;
  auto go = [container](const QString& to) { container->read(routerProvider).go(to); };

  core::RouterConfig config;
  config.initialLocation = QStringLiteral("/launch");
  const bool signedIn = providers.read(providers::authProvider).state().hasWorkspace();
  config.redirect = [signedIn](const RouteState& s) -> std::optional<QString> {
    const bool entry = s.path == QLatin1String("/launch") || s.path == QLatin1String("/welcome");
    if (signedIn && entry) return QStringLiteral("/social-ops");
    if (!signedIn && !entry) return QStringLiteral("/welcome");
    return std::nullopt;
  };

  config.routes.push_back(
      page("/launch", "launch", [container, go](const RouteState&) { return new screens::LaunchScreen(*container, go); }));
  config.routes.push_back(
      page("/welcome", "welcome", [container, go](const RouteState&) { return new screens::WelcomeScreen(*container, go); }));
  config.routes.push_back(page("/chat/:projectId", "chat", [](const RouteState& s) {
    return projectChatScreen(s.param(QStringLiteral("projectId"), QStringLiteral("default")));
  }));
  RouteDef history = screens::chatHistoryRoute(go);
  // The logs are read when the page is first built, not with the router.
  history.build = [container, go](const RouteState& s) {
    return screens::chatHistoryRoute(go, {.logs = &container->read(providers::chatLogProvider)}).build(s);
  };
  config.routes.push_back(std::move(history));

  RouteDef socialOps = page("/social-ops", "social-ops", [container, go](const RouteState& s) -> QWidget* {
    if (socialOpsConsoleView(s)) return new screens::SocialOpsScreen(*container, go, s.location);
    auto* screen = new screens::StandInScreen(QStringLiteral("TaskCommandCenterScreen"));
    screen->setLocation(s.location);
    return screen;
  });
  // Between the two console views the console stays and reads the new view.
  socialOps.keep = [](QWidget* shown, const RouteState& s) {
    auto* screen = qobject_cast<screens::SocialOpsScreen*>(shown);
    if (!screen || !socialOpsConsoleView(s)) return false;
    screen->setLocation(s.location);
    return true;
  };

  config.routes.push_back(core::ShellRouteDef{
      .build =
          [container, go](const RouteState& s, core::Navigator* content) {
            screens::ShellNavigation navigation{
                .go = go,
                .canPop = [container] { return container->read(routerProvider).canPop(); },
                .pop = [container] { container->read(routerProvider).pop(); },
            };
            return new screens::OrbiluneShell(*container, navigation, content, s.location);
          },
      .routes =
          {
              forwardToSocialOps("/"),
              forwardToSocialOps("/home"),
              standInPage("/dashboard", "dashboard", "DashboardScreen"),
              standInPage("/brands", "brands", "BrandsScreen"),
              standInPage("/content-plans", "content-plans", "ContentPlansScreen"),
              standInPage("/content-assets", "content-assets", "ContentAssetsScreen"),
              socialOps,
              standInPage("/account-trusteeship", "account-trusteeship", "AccountTrusteeshipScreen"),
              standInPage("/video-tasks", "video-tasks", "VideoTasksScreen"),
              page("/video-tasks/:jobId", "video-task-detail",
                   [](const RouteState& s) { return standIn("VideoTaskDetailScreen", s.param(QStringLiteral("jobId"))); }),
              standInPage("/agents", "agents", "AgentsScreen"),
              standInPage("/market", "market", "MarketScreen"),
              standInPage("/soul-market", "soul-market", "SoulMarketScreen"),
              standInPage("/leads", "leads", "LeadsScreen"),
              standInPage("/playbooks", "playbooks", "PlaybooksScreen"),
              standInPage("/delivery-report", "delivery-report", "DeliveryReportScreen"),
              standInPage("/connector", "connector", "ConnectorScreen"),
              standInPage("/billing", "billing", "BillingScreen"),
              standInPage("/model-gateway", "model-gateway", "ModelGatewayScreen"),
              page("/settings", "settings",
                   [container, go](const RouteState&) { return new screens::SettingsScreen(*container, go); }),
          },
  });
  config.errorPage = [](const RouteState& s) { return new widgets::PlainPage(pageNotFoundText(s.location)); };
  return config;
}

std::unique_ptr<core::Router> makeAppRouter(core::AppProviders& providers) {
  auto router = std::make_unique<core::Router>(appRouterConfig(providers));
  core::Router* r = router.get();
  // The frame is built for its first location; it hears of the later ones here.
  QObject::connect(r, &core::Router::locationChanged, r, [r](const QString& location) {
    if (auto* shell = qobject_cast<screens::OrbiluneShell*>(r->currentShell())) shell->setLocation(location);
  });
  return router;
}

const core::Provider<core::Router> routerProvider("routerProvider", [](core::ProviderRef& ref) {
  ref.watch(providers::authProvider);
  auto router = makeAppRouter(ref.container());
  core::Router* r = router.get();
  ref.onInvalidate([r] { r->supersede(); });
  return router;
});

}  // namespace orbilune::app
