#pragma once
// The app's router: made again after every change of the sign-in state,
// starting at "/launch". The router being replaced is superseded at once,
// so navigation asked of it in the same turn builds nothing from the old
// state.

#include <memory>

#include "app/core/providers.h"
#include "app/navigation/page_navigation.h"
#include "app/navigation/router.h"

namespace orbilune::app {

extern const core::Provider<navigation::Router> routerProvider;

// The route table and redirects over providers (without the rebuild). The
// sign-in condition is the one of the sign-in state at this call.
navigation::RouterConfig appRouterConfig(core::AppProviders& providers);
// A router over that table whose shell frame follows its location.
std::unique_ptr<navigation::Router> makeAppRouter(core::AppProviders& providers);

// The hand-over every page of the table gets: each call reaches the router
// routerProvider holds at that moment.
navigation::PageNavigation appNavigation(core::AppProviders& providers);

// The error page's text for a location that no route serves.
QString pageNotFoundText(const QString& location);

}  // namespace orbilune::app
