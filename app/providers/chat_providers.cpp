#include "app/providers/chat_providers.h"

#include <QCoreApplication>

namespace orbilune::app::providers {

const core::Provider<services::ChatStorageOptions> chatStorageOptionsProvider(
    "chatStorageOptionsProvider", [](core::ProviderRef&) { return std::make_unique<services::ChatStorageOptions>(); });

const core::Provider<services::ChatStorageService> chatStorageProvider(
    "chatStorageProvider", [](core::ProviderRef& ref) {
      return std::make_unique<services::ChatStorageService>(ref.read(chatStorageOptionsProvider));
    });

const core::Provider<services::ChatLogOptions> chatLogOptionsProvider(
    "chatLogOptionsProvider", [](core::ProviderRef&) { return std::make_unique<services::ChatLogOptions>(); });

const core::Provider<services::ChatLogService> chatLogProvider("chatLogProvider", [](core::ProviderRef& ref) {
  const QString dir = ref.read(chatLogOptionsProvider).directory;
  auto logs = std::make_unique<services::ChatLogService>();
  logs->init(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir);
  return logs;
});

}  // namespace orbilune::app::providers
