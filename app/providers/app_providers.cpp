/*
 * Defines the app-wide providers as named factories, each returning a unique_ptr to the object it
 * makes. Options providers hand out default-made options, and the service factories read them
 * while building. The HTTP client and the sign-in notifier need each other, so each gets a
 * callback that asks the container later.
 */
#include "app/providers/app_providers.h"

#include "app/core/app_config.h"

namespace orbilune::app::providers {

const core::Provider<services::ApiOptions> apiOptionsProvider(
    "apiOptionsProvider", [](core::ProviderRef&) { return std::make_unique<services::ApiOptions>(); });

const core::Provider<services::ApiService> apiServiceProvider(
    "apiServiceProvider", [](core::ProviderRef& ref) {
      // The callback keeps this pointer after the factory returns, so the container has to outlive
      // the client.
      core::AppProviders* container = &ref.container();
      // Read at the moment of the 401, not when the client is made.
      return std::make_unique<services::ApiService>([container] { container->read(authProvider).clearToken(); },
                                                    ref.read(apiOptionsProvider));
    });

const core::Provider<services::AuthNotifier> authProvider("authProvider", [](core::ProviderRef& ref) {
  core::AppProviders* container = &ref.container();
  // The notifier gets a function, not a client: this factory does not read apiServiceProvider
  // itself, so building either side does not ask for the other.
  return std::make_unique<services::AuthNotifier>(
      [container]() -> services::ApiService& { return container->read(apiServiceProvider); });
});

const core::Provider<services::SaaSService> saasServiceProvider("saasServiceProvider", [](core::ProviderRef& ref) {
  core::AppProviders* container = &ref.container();
  return std::make_unique<services::SaaSService>(ref.watch(apiServiceProvider),
                                                 [container] { return container->read(authProvider).state(); });
});

const core::Provider<services::WebSocketService> webSocketServiceProvider(
    "webSocketServiceProvider", [](core::ProviderRef& ref) {
      services::WebSocketOptions options;
      // The hub address is worked out once, from the same baseUrl the HTTP client's options carry,
      // so overriding apiOptionsProvider moves both.
      options.url = core::AppConfig::wsUrl(ref.read(apiOptionsProvider).baseUrl);
      return std::make_unique<services::WebSocketService>(options);
    });

const core::Provider<services::BackendRuntimeOptions> backendRuntimeOptionsProvider(
    "backendRuntimeOptionsProvider",
    [](core::ProviderRef&) { return std::make_unique<services::BackendRuntimeOptions>(); });

const core::Provider<services::BackendRuntimeService> backendRuntimeProvider(
    "backendRuntimeProvider", [](core::ProviderRef& ref) {
      return std::make_unique<services::BackendRuntimeService>(ref.read(backendRuntimeOptionsProvider));
    });

const core::Provider<platform::CredentialStore> credentialStoreProvider(
    "credentialStoreProvider", [](core::ProviderRef&) { return platform::makeSystemCredentialStore(); });

const core::Provider<platform::DesktopShell> desktopShellProvider(
    "desktopShellProvider", [](core::ProviderRef&) { return platform::makeSystemDesktopShell(); });

// chatStorageProvider may keep a raw pointer to this clock and call it from a worker thread, so it
// has to live as long as that store.
const core::Provider<platform::Clock> clockProvider(
    "clockProvider", [](core::ProviderRef&) { return std::make_unique<platform::SystemClock>(); });

}  // namespace orbilune::app::providers
