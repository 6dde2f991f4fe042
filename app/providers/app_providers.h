#pragma once
// The providers every screen reads. Tests override apiOptionsProvider to
// point the client at their own server.

#include "app/core/providers.h"
#include "app/platform/clock.h"
#include "app/platform/credential_store.h"
#include "app/platform/desktop_shell.h"
#include "app/services/api_service.h"
#include "app/services/auth_notifier.h"
#include "app/services/saas_service.h"
#include "app/services/websocket_service.h"
#include "app/services/backend_runtime_service.h"

namespace orbilune::app::providers {

extern const core::Provider<services::ApiOptions> apiOptionsProvider;
// The one HTTP client, for the whole run; a 401 on any call clears the
// sign-in state through authProvider.
extern const core::Provider<services::ApiService> apiServiceProvider;
extern const core::Provider<services::AuthNotifier> authProvider;
// Reads the sign-in state at each call; signing in or out rebuilds nothing.
extern const core::Provider<services::SaaSService> saasServiceProvider;
// The app-wide hub client, at the hub of the API base's server; nothing
// connects it on its own. Disposed with the container.
extern const core::Provider<services::WebSocketService> webSocketServiceProvider;
// Where the local server is looked for; tests point it at their own port
// and stand-in programs.
extern const core::Provider<services::BackendRuntimeOptions> backendRuntimeOptionsProvider;
// The one BackendRuntimeService of the run: watchers follow its changed().
extern const core::Provider<services::BackendRuntimeService> backendRuntimeProvider;

// The secure store of the saved sign-in password; tests put an in-memory
// one in its place.
extern const core::Provider<platform::CredentialStore> credentialStoreProvider;
// The running desktop's file browser and default handlers; tests record
// what would have been opened instead.
extern const core::Provider<platform::DesktopShell> desktopShellProvider;
// The time every screen and service reads (the system clock); tests put a
// platform::SettableClock in its place.
extern const core::Provider<platform::Clock> clockProvider;

}  // namespace orbilune::app::providers
