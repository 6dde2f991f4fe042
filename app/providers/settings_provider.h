#pragma once
// The app-wide settings state (the UI language only, fixed to Chinese and
// kept in memory for the run) and the update check's client.

#include <QLocale>

#include "app/core/providers.h"
#include "app/core/state_notifier.h"
#include "app/services/update_service.h"

namespace orbilune::app::providers {

struct AppSettings {
  QLocale::Language locale = QLocale::Chinese;
  bool operator==(const AppSettings&) const = default;
  // The language code of the locale ("zh").
  QString languageCode() const;
};

// Owns the one AppSettings; it offers nothing that changes it.
class AppSettingsNotifier : public core::StateNotifier<AppSettings> {
  Q_OBJECT
 public:
  AppSettingsNotifier() : core::StateNotifier<AppSettings>(AppSettings{}) {}
};

extern const core::Provider<AppSettingsNotifier> settingsProvider;
// The one update-feed client of the run, at the build's feed address.
extern const core::Provider<services::UpdateService> updateServiceProvider;

}  // namespace orbilune::app::providers
