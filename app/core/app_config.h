#pragma once
// Addresses of the local server that the app derives from its API base,
// and the app's version.

#include <QString>

namespace orbilune::app::core {

struct AppConfig {
  // The app's fixed API base address.
  static QString apiBaseUrl() { return QStringLiteral("http://localhost:8080"); }
  // The hub's address for an API base: "wss" for an "https" base, else
  // "ws"; the base's host, port and path, then "/ws".
  static QString wsUrl(const QString& apiBase = apiBaseUrl());
  // The version the settings page shows and the update check compares
  // with, and the release channel.
  static QString appVersion() { return QStringLiteral("1.0.1"); }
  static QString releaseChannel() { return QStringLiteral("stable"); }
};

}  // namespace orbilune::app::core
