#pragma once
// The app's router: made again after every change of the sign-in state,
// starting at "/launch". The router being replaced is superseded at once,
// so navigation asked of it in the same turn builds nothing from the old
// state.

#include <memory>

#include "app/core/providers.h"
#include "app/core/router.h"

namespace orbilune::app {

extern const core::Provider<core::Router> routerProvider;

// The route table and redirects over providers (without the rebuild). The
// sign-in condition is the one of the sign-in state at this call.
core::RouterConfig appRouterConfig(core::AppProviders& providers);
// A router over that table whose shell frame follows its location.
std::unique_ptr<core::Router> makeAppRouter(core::AppProviders& providers);

// The error page's text for a location that no route serves.
QString pageNotFoundText(const QString& location);

}  // namespace orbilune::app
