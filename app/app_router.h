#pragma once
// The app's router: made again after every change of the sign-in state,
// starting at "/launch". The router being replaced is superseded at once,
// so navigation asked of it in the same turn builds nothing from the old
// state.

#include "app/core/providers.h"
#include "app/core/router.h"

namespace orbilune::app {

extern const core::Provider<core::Router> routerProvider;

// The route table and redirects over providers (without the rebuild).
core::RouterConfig appRouterConfig(core::AppProviders& providers);

// The error page's text for a location that no route serves.
QString pageNotFoundText(const QString& location);

}  // namespace orbilune::app
