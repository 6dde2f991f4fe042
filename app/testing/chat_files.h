#pragma once
// Points the chat's files at a test's own folder: the chat database, the
// chat logs and the project chat's hub log, so a test that opens a chat
// page writes nothing in the home folder, beside the program or in TMPDIR.
// Header-only: for programs that link the app's layers.

#include <QDir>
#include <QString>

#include <chrono>
#include <memory>

#include "app/core/app_config.h"
#include "app/core/providers.h"
#include "app/providers/app_providers.h"
#include "app/providers/chat_providers.h"
#include "app/screens/project_chat_providers.h"
#include "app/testing/wait.h"

namespace orbilune::app::testing {

inline void keepChatFilesIn(core::AppProviders& providers, const QString& dir) {
  const QString db = QDir(dir).filePath(QStringLiteral("chat_history.db"));
  providers.overrideWith(providers::chatStorageOptionsProvider, [db](core::ProviderRef&) {
    return std::make_unique<services::ChatStorageOptions>(services::ChatStorageOptions{.databasePath = db});
  });
  providers.overrideWith(providers::chatLogOptionsProvider, [dir](core::ProviderRef&) {
    return std::make_unique<services::ChatLogOptions>(services::ChatLogOptions{.directory = dir});
  });
  const QString log = QDir(dir).filePath(QStringLiteral("chat_ws_debug.log"));
  providers.overrideWith(screens::chat::chatWebSocketOptionsProvider, [log](core::ProviderRef& ref) {
    auto options = std::make_unique<services::WebSocketOptions>();
    options->url = core::AppConfig::wsUrl(ref.read(providers::apiOptionsProvider).baseUrl);
    options->logPath = log;
    return options;
  });
}

// Waits until the chat database and the chat logs have done what was asked
// of them so far (each runs its jobs in order), so nothing is written into
// the test's folder after it is gone. False when either never answered.
inline bool drainChatFiles(core::AppProviders& providers) {
  bool stored = false;
  bool logged = false;
  providers.read(providers::chatStorageProvider).getActiveSession(QString()).then([&](const auto&) { stored = true; });
  providers.read(providers::chatLogProvider).listProjects().then([&](const auto&) { logged = true; });
  return spinUntil([&] { return stored && logged; }, std::chrono::seconds(10));
}

}  // namespace orbilune::app::testing
