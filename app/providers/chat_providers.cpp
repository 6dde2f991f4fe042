/*
 * Makes the chat database service and the chat log service from their options providers. Both
 * factories fill a gap in the options: a missing clock comes from clockProvider, an empty log
 * directory becomes the program's own folder.
 */
#include "app/providers/chat_providers.h"

#include <QCoreApplication>

#include "app/providers/app_providers.h"

namespace orbilune::app::providers {

const core::Provider<services::ChatStorageOptions> chatStorageOptionsProvider(
    "chatStorageOptionsProvider", [](core::ProviderRef&) { return std::make_unique<services::ChatStorageOptions>(); });

const core::Provider<services::ChatStorageService> chatStorageProvider(
    "chatStorageProvider", [](core::ProviderRef& ref) {
      // A copy, so filling in the clock below leaves the provider's own options unchanged.
      services::ChatStorageOptions options = ref.read(chatStorageOptionsProvider);
      // A clock set by an override wins, and clockProvider is then not read here.
      if (!options.clock) {
        // Read on the worker thread; the clock outlives the service (made first).
        const platform::Clock* clock = &ref.read(clockProvider);
        options.clock = [clock] { return clock->nowMs(); };
      }
      return std::make_unique<services::ChatStorageService>(std::move(options));
    });

const core::Provider<services::ChatLogOptions> chatLogOptionsProvider(
    "chatLogOptionsProvider", [](core::ProviderRef&) { return std::make_unique<services::ChatLogOptions>(); });

const core::Provider<services::ChatLogService> chatLogProvider("chatLogProvider", [](core::ProviderRef& ref) {
  const QString dir = ref.read(chatLogOptionsProvider).directory;
  auto logs = std::make_unique<services::ChatLogService>();
  // init() runs before the service is handed out, so a reader finds it already started.
  logs->init(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir);
  return logs;
});

}  // namespace orbilune::app::providers
