/*
 * Works out the UI language code and defines how the settings notifier and the update client are
 * made.
 */
#include "app/providers/settings_provider.h"

namespace orbilune::app::providers {

QString AppSettings::languageCode() const {
  // Keeps what stands before the first underscore: "zh_CN" gives "zh".
  return QLocale(locale).name().section(QLatin1Char('_'), 0, 0);
}

const core::Provider<AppSettingsNotifier> settingsProvider(
    "settingsProvider", [](core::ProviderRef&) { return std::make_unique<AppSettingsNotifier>(); });

const core::Provider<services::UpdateService> updateServiceProvider(
    "updateServiceProvider", [](core::ProviderRef&) { return std::make_unique<services::UpdateService>(); });

}  // namespace orbilune::app::providers
