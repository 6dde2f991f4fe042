/*
 * Builds the services that the screens' controllers call. Five of them take only the shared HTTP
 * client, so their calls go through the one ApiService and its handling of a 401. The session
 * restore also takes the SaaS service and the sign-in notifier, while the storage measurement uses
 * no client and is built from its options alone.
 */
#include "app/providers/service_providers.h"

#include "app/providers/app_providers.h"

namespace orbilune::app::providers {

const core::Provider<services::LocalConfigService> localConfigServiceProvider(
    "localConfigServiceProvider",
    [](core::ProviderRef& ref) { return std::make_unique<services::LocalConfigService>(ref.watch(apiServiceProvider)); });

const core::Provider<services::AgentImportService> agentImportServiceProvider(
    "agentImportServiceProvider",
    [](core::ProviderRef& ref) { return std::make_unique<services::AgentImportService>(ref.watch(apiServiceProvider)); });
const core::Provider<services::AgentsService> agentsServiceProvider(
    "agentsServiceProvider",
    [](core::ProviderRef& ref) { return std::make_unique<services::AgentsService>(ref.watch(apiServiceProvider)); });
const core::Provider<services::MarketService> marketServiceProvider(
    "marketServiceProvider",
    [](core::ProviderRef& ref) { return std::make_unique<services::MarketService>(ref.watch(apiServiceProvider)); });

const core::Provider<services::PersonaService> personaServiceProvider(
    "personaServiceProvider",
    [](core::ProviderRef& ref) { return std::make_unique<services::PersonaService>(ref.watch(apiServiceProvider)); });

const core::Provider<services::SessionRestoreService> sessionRestoreServiceProvider(
    "sessionRestoreServiceProvider", [](core::ProviderRef& ref) {
      // All three come from one container, so this is the same notifier whose state the SaaS
      // service looks up and whose token the client clears on a 401.
      return std::make_unique<services::SessionRestoreService>(ref.watch(apiServiceProvider),
                                                               ref.watch(saasServiceProvider), ref.read(authProvider));
    });

const core::Provider<services::StorageUsageOptions> storageUsageOptionsProvider(
    "storageUsageOptionsProvider", [](core::ProviderRef&) { return std::make_unique<services::StorageUsageOptions>(); });

const core::Provider<services::StorageUsageService> storageUsageServiceProvider(
    "storageUsageServiceProvider", [](core::ProviderRef& ref) {
      // The options are read as the service is made, so an override belongs before the first read.
      return std::make_unique<services::StorageUsageService>(ref.read(storageUsageOptionsProvider));
    });

}  // namespace orbilune::app::providers
