#pragma once
// The providers every screen reads. Tests override apiOptionsProvider to
// point the client at their own server.

#include "app/core/providers.h"
#include "app/services/api_service.h"
#include "app/services/auth_notifier.h"

namespace orbilune::app::providers {

extern const core::Provider<services::ApiOptions> apiOptionsProvider;
// The one HTTP client, for the whole run; a 401 on any call clears the
// sign-in state through authProvider.
extern const core::Provider<services::ApiService> apiServiceProvider;
extern const core::Provider<services::AuthNotifier> authProvider;

}  // namespace orbilune::app::providers
