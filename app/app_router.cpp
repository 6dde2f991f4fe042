/*
 * Maps locations to screens, lets the sign-in state decide which can be reached, and wraps the
 * result in a router. The helpers at the top turn a screen type into a function of a ScreenContext
 * and a RouteState; appRouterConfig binds the context and lists the rows, and makeAppRouter ties
 * the shell frame to location changes. routerProvider makes another router when the sign-in state
 * changes. Pages are handed the result of appNavigation, which is bound to the provider container
 * and not to one router.
 */
#include "app/app_router.h"

#include "app/providers/app_providers.h"
#include "app/providers/chat_providers.h"
#include "app/screens/account_trusteeship_screen.h"
#include "app/screens/agents_screen.h"
#include "app/screens/billing_screen.h"
#include "app/screens/brands_screen.h"
#include "app/screens/chat_history_screen.h"
#include "app/screens/connector_screen.h"
#include "app/screens/content_assets_screen.h"
#include "app/screens/content_plans_screen.h"
#include "app/screens/dashboard_screen.h"
#include "app/screens/delivery_report_screen.h"
#include "app/screens/launch_screen.h"
#include "app/screens/leads_screen.h"
#include "app/screens/market_screen.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/playbooks_screen.h"
#include "app/screens/project_chat_screen.h"
#include "app/screens/settings_screen.h"
#include "app/screens/social_ops_screen.h"
#include "app/screens/soul_market_screen.h"
#include "app/screens/task_command_center_screen.h"
#include "app/screens/video_tasks_screen.h"
#include "app/screens/welcome_screen.h"
#include "app/widgets/plain_page.h"

namespace orbilune::app {

namespace {

using core::RouteState;
using navigation::RouteDef;

// What the screen of a route is built from.
struct ScreenContext {
  // Not owned. Copies of this struct live on in the route builders, so the container has to
  // outlive each config and router made over it.
  core::AppProviders* providers;
  navigation::PageNavigation navigation;
};
using ScreenBuilder = std::function<QWidget*(const ScreenContext&, const RouteState&)>;

// A screen of the usual shape: Screen(providers, navigation).
template <class Screen>
ScreenBuilder screen() {
  return [](const ScreenContext& c, const RouteState&) -> QWidget* { return new Screen(*c.providers, c.navigation); };
}

// A screen for its route's path parameter: Screen(providers, navigation,
// the parameter, or fallback when it is empty).
template <class Screen>
ScreenBuilder screenFor(const char* param, const char* fallback = "") {
  // The two char pointers are captured without copying their text, so callers must pass string
  // literals or other text that lives as long as the route.
  return [param, fallback](const ScreenContext& c, const RouteState& s) -> QWidget* {
    return new Screen(*c.providers, c.navigation, s.param(QString::fromLatin1(param), QString::fromLatin1(fallback)));
  };
}

// The screens that show fixed content and need nothing.
template <class Screen>
ScreenBuilder fixedScreen() {
  return [](const ScreenContext&, const RouteState&) -> QWidget* { return new Screen; };
}

// The screens that navigate only by going to a location.
template <class Screen>
ScreenBuilder goingScreen() {
  return [](const ScreenContext& c, const RouteState&) -> QWidget* { return new Screen(*c.providers, c.navigation.go); };
}

// The same for its route's path parameter: Screen(providers, go, the
// parameter, or "" when the path has none).
template <class Screen>
ScreenBuilder goingScreenFor(const char* param) {
  return [param](const ScreenContext& c, const RouteState& s) -> QWidget* {
    return new Screen(*c.providers, c.navigation.go, s.param(QString::fromLatin1(param), QString()));
  };
}

bool socialOpsConsoleView(const RouteState& s) {
  // Without a view in the query this is an empty string, which matches neither name, so plain
  // /social-ops is not a console view.
  const QString view = s.queryParam(QStringLiteral("view")).value_or(QString());
  return view == QLatin1String("trends") || view == QLatin1String("data");
}

RouteDef forwardToSocialOps(const char* path) {
  return RouteDef{.path = QString::fromLatin1(path),
                  .redirect = [](const RouteState&) { return std::optional<QString>(QStringLiteral("/social-ops")); }};
}

}  // namespace

QString pageNotFoundText(const QString& location) { return QStringLiteral("页面不存在: ") + location; }

navigation::PageNavigation appNavigation(core::AppProviders& providers) {
  // Read at the moment of the tap: the router may have been made anew.
  core::AppProviders* container = &providers;
  // Reading routerProvider outside the lambda would ask for the router while routerProvider is
  // still making it, because appRouterConfig runs inside that step.
  return navigation::navigationOver([container]() -> navigation::Router& { return container->read(routerProvider); });
}

navigation::RouterConfig appRouterConfig(core::AppProviders& providers) {
  const ScreenContext context{&providers, appNavigation(providers)};
  // A row of the table: a real screen replaces its stand-in by its builder
  // alone (screen<screens::X>() or screenFor<screens::X>("param")).
  const auto route = [&context](const char* path, const char* name, ScreenBuilder build) {
    // The inner lambda copies context and takes over the builder, because it stays in the config
    // after appRouterConfig has returned. route itself holds context by reference and must not
    // leave this function.
    return RouteDef{.path = QString::fromLatin1(path),
                    .name = QString::fromLatin1(name),
                    .build = [context, build = std::move(build)](const RouteState& s) { return build(context, s); }};
  };

  navigation::RouterConfig config;
  config.initialLocation = QStringLiteral("/launch");
  // Taken once and captured by value, so this config's redirect keeps judging by the same sign-in
  // state. A later change takes effect only through a new router.
  const bool signedIn = providers.read(providers::authProvider).state().hasWorkspace();
  // Signed in, /launch gives /social-ops; signed out, /billing gives /welcome. Asked again about
  // either target, the function returns nullopt and the location stands, so it cannot loop. A new
  // target has to pass both tests in the same way.
  config.redirect = [signedIn](const RouteState& s) -> std::optional<QString> {
    const bool entry = s.path == QLatin1String("/launch") || s.path == QLatin1String("/welcome");
    if (signedIn && entry) return QStringLiteral("/social-ops");
    if (!signedIn && !entry) return QStringLiteral("/welcome");
    return std::nullopt;
  };

  // This row and the next three sit outside the shell route below, so their pages get no
  // OrbiluneShell around them.
  config.routes.push_back(route("/launch", "launch", goingScreen<screens::LaunchScreen>()));
  config.routes.push_back(route("/welcome", "welcome", goingScreen<screens::WelcomeScreen>()));
  config.routes.push_back(route("/chat/:projectId", "chat", screenFor<screens::ProjectChatScreen>("projectId", "default")));
  RouteDef history = screens::chatHistoryRoute(context.navigation.go);
  // The logs are read when the page is first built, not with the router.
  history.build = [context](const RouteState& s) {
    // Makes a second route on each build just to run its builder with logs set. That route is a
    // temporary, gone once the page has been returned.
    return screens::chatHistoryRoute(context.navigation.go, {.logs = &context.providers->read(providers::chatLogProvider)})
        .build(s);
  };
  config.routes.push_back(std::move(history));

  // Made outside the list because route() leaves keep unset and this row needs it. The views
  // trends and data open SocialOpsScreen, everything else TaskCommandCenterScreen.
  RouteDef socialOps = route("/social-ops", "social-ops", [](const ScreenContext& c, const RouteState& s) -> QWidget* {
    if (socialOpsConsoleView(s)) return new screens::SocialOpsScreen(*c.providers, c.navigation, s.location);
    auto* page = new screens::TaskCommandCenterScreen;
    page->setLocation(s.location);
    return page;
  });
  // Between the two console views the console stays and reads the new view.
  socialOps.keep = [](QWidget* shown, const RouteState& s) {
    // The cast gives null when a TaskCommandCenterScreen is on show. Going from view=trends to
    // view=data returns true with the same widget; going from either to no view, or from no view
    // to either, returns false.
    auto* screen = qobject_cast<screens::SocialOpsScreen*>(shown);
    if (!screen || !socialOpsConsoleView(s)) return false;
    screen->setLocation(s.location);
    return true;
  };

  config.routes.push_back(navigation::ShellRouteDef{
      .build =
          [context](const RouteState& s, navigation::Navigator* content) {
            return new screens::OrbiluneShell(*context.providers, context.navigation, content, s.location);
          },
      .routes =
          {
              forwardToSocialOps("/"),
              forwardToSocialOps("/home"),
              route("/dashboard", "dashboard", goingScreen<screens::DashboardScreen>()),
              route("/brands", "brands", goingScreen<screens::BrandsScreen>()),
              route("/content-plans", "content-plans", goingScreen<screens::ContentPlansScreen>()),
              route("/content-assets", "content-assets", goingScreen<screens::ContentAssetsScreen>()),
              socialOps,
              route("/account-trusteeship", "account-trusteeship", fixedScreen<screens::AccountTrusteeshipScreen>()),
              route("/video-tasks", "video-tasks", goingScreen<screens::VideoTasksScreen>()),
              route("/video-tasks/:jobId", "video-task-detail", goingScreenFor<screens::VideoTaskDetailScreen>("jobId")),
              route("/agents", "agents", screen<screens::AgentsScreen>()),
              route("/market", "market", screen<screens::MarketScreen>()),
              route("/soul-market", "soul-market", fixedScreen<screens::SoulMarketScreen>()),
              route("/leads", "leads", goingScreen<screens::LeadsScreen>()),
              route("/playbooks", "playbooks", goingScreen<screens::PlaybooksScreen>()),
              route("/delivery-report", "delivery-report", goingScreen<screens::DeliveryReportScreen>()),
              route("/connector", "connector", goingScreen<screens::ConnectorScreen>()),
              route("/billing", "billing", goingScreen<screens::BillingScreen>()),
              route("/model-gateway", "model-gateway", goingScreen<screens::ModelGatewayScreen>()),
              route("/settings", "settings", goingScreen<screens::SettingsScreen>()),
          },
  });
  config.errorPage = [](const RouteState& s) { return new widgets::PlainPage(pageNotFoundText(s.location)); };
  return config;
}

std::unique_ptr<navigation::Router> makeAppRouter(core::AppProviders& providers) {
  auto router = std::make_unique<navigation::Router>(appRouterConfig(providers));
  // Lets the lambda reach the router without owning it. As r is also the connection's context
  // object, the connection ends with the router.
  navigation::Router* r = router.get();
  // The frame is built for its first location; it hears of the later ones here.
  QObject::connect(r, &navigation::Router::locationChanged, r, [r](const QString& location) {
    // On a location outside the shell, such as /welcome, there may be no OrbiluneShell; the null
    // test covers that.
    if (auto* shell = qobject_cast<screens::OrbiluneShell*>(r->currentShell())) shell->setLocation(location);
  });
  return router;
}

const core::Provider<navigation::Router> routerProvider("routerProvider", [](core::ProviderRef& ref) {
  // appRouterConfig merely reads the sign-in state; this watch ties the router to it. Without it,
  // signing in would leave the old redirect in force.
  ref.watch(providers::authProvider);
  auto router = makeAppRouter(ref.container());
  // Stays valid when the unique_ptr is moved out on return, since the router object itself does
  // not move. The router must still exist when onInvalidate runs.
  navigation::Router* r = router.get();
  ref.onInvalidate([r] { r->supersede(); });
  return router;
});

}  // namespace orbilune::app
