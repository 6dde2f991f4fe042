#pragma once
// The providers every screen reads. Tests override apiOptionsProvider to
// point the client at their own server.

#include "app/core/providers.h"
#include "app/services/api_service.h"
#include "app/services/auth_notifier.h"
#include "app/services/backend_runtime_service.h"

namespace orbilune::app::providers {

extern const core::Provider<services::ApiOptions> apiOptionsProvider;
// The one HTTP client, for the whole run; a 401 on any call clears the
// sign-in state through authProvider.
extern const core::Provider<services::ApiService> apiServiceProvider;
extern const core::Provider<services::AuthNotifier> authProvider;
// Where the local server is looked for; tests point it at their own port
// and stand-in programs.
extern const core::Provider<services::BackendRuntimeOptions> backendRuntimeOptionsProvider;
// The one BackendRuntimeService of the run: watchers follow its changed().
extern const core::Provider<services::BackendRuntimeService> backendRuntimeProvider;

}  // namespace orbilune::app::providers
