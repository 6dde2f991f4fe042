#pragma once
// The app's local chat stores: the chat database and the daily chat logs,
// each made once per container from its options. Tests and screens read
// them here (or override the options with paths of their own), never
// through a process-wide object.

#include "app/core/providers.h"
#include "app/services/chat_log_service.h"
#include "app/services/chat_storage_service.h"

namespace orbilune::app::providers {

// Defaults: chat_history.db under Documents/orbilune/data, the system clock.
extern const core::Provider<services::ChatStorageOptions> chatStorageOptionsProvider;
// Opens nothing until its first call.
extern const core::Provider<services::ChatStorageService> chatStorageProvider;
// Default: chat_logs beside the running program.
extern const core::Provider<services::ChatLogOptions> chatLogOptionsProvider;
// Set up (its folder made) as it is made; initCall() tells how that went.
extern const core::Provider<services::ChatLogService> chatLogProvider;

}  // namespace orbilune::app::providers
