#pragma once
// The services of the server's root routes and of the app's own files that
// the screens' controllers call. Tests override the options providers.

#include "app/core/providers.h"
#include "app/services/agent_import_service.h"
#include "app/services/agents_service.h"
#include "app/services/local_config_service.h"
#include "app/services/market_service.h"
#include "app/services/persona_service.h"
#include "app/services/session_restore_service.h"
#include "app/services/storage_usage_service.h"

namespace orbilune::app::providers {

// /config/llm, /config/sandbox and the export folder.
extern const core::Provider<services::LocalConfigService> localConfigServiceProvider;
// /api/agency-agents: status and import.
extern const core::Provider<services::AgentImportService> agentImportServiceProvider;
// /agents, /skills, /teams and /market/souls for the agents workbench.
extern const core::Provider<services::AgentsService> agentsServiceProvider;
// /skills and /market/skills for the skill market page.
extern const core::Provider<services::MarketService> marketServiceProvider;
// /coordinator/soul.
extern const core::Provider<services::PersonaService> personaServiceProvider;
// The launch's restore and the sign-in, into authProvider.
extern const core::Provider<services::SessionRestoreService> sessionRestoreServiceProvider;
// Where the cache folder and the chat database are measured.
extern const core::Provider<services::StorageUsageOptions> storageUsageOptionsProvider;
extern const core::Provider<services::StorageUsageService> storageUsageServiceProvider;

}  // namespace orbilune::app::providers
