#pragma once
// The billing and model gateway pages' rules that need no widget: what the
// workspace's model binding says (labels, issues, the check), the four
// delivery domains read from the dashboard and what follows from them, the
// usage bar, and the gateway form (the provider table, a provider change,
// the form from a binding, the check rows).

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/json.h"

namespace orbilune::app::screens {

struct BillingLogic {
  // A whole number of a map: missing or null 0, a fraction cut.
  static int64_t count(const core::Json& map, const char* key);
  static QString text(const core::Json& map, const char* key);
  static bool isTrue(const core::Json& map, const char* key);

  // The binding.
  static bool gatewayReady(const core::Json& b);
  static bool hasModelBinding(const core::Json& b);
  static bool canManage(const core::Json& b);
  static QStringList missingFields(const core::Json& b);
  // "active" unless the binding names a status.
  static QString bindingStatus(const core::Json& b);
  static bool paused(const core::Json& b) { return bindingStatus(b) == u"disabled"; }
  static QString bindingStatusLabel(const core::Json& b);
  static QString gatewayStatusLabel(const core::Json& b);
  static QString keyStatusLabel(const core::Json& b);
  static QString providerLabel(const core::Json& b);
  static QStringList issues(const core::Json& b);
  static int readyCount(const core::Json& b);
  static QString checkLabel(const core::Json& b);
  static QColor checkColor(const core::Json& b);
  static QString readinessLabel(const core::Json& b);
  static QString readinessSubtitle(const core::Json& b);

  // The delivery domains.
  static bool connectorReady(const core::Json& dashboard);
  static bool playbookReady(const core::Json& dashboard);
  static bool businessReady(const core::Json& dashboard);
  static int deliveryReadyCount(const core::Json& binding, const core::Json& dashboard);
  static QString deliveryReadinessLabel(int count);
  // The next step: its label, and where it goes ("" for the cloud model
  // status card on this page).
  struct NextAction {
    QString label;
    QString target;
  };
  static NextAction nextAction(const core::Json& binding, const core::Json& dashboard);
  static QString chargeableValueSummary(const core::Json& binding, const core::Json& dashboard);
  static QString upsellValueMessage(int count);
  static QString deliveryValueLabel(const core::Json& binding);
  static QString deliveryValueDescription(const core::Json& binding, int count);

  // used / limit within 0..1; 0 for a limit of 0 or less.
  static double usageFraction(int64_t used, int64_t limit);
};

struct GatewayProvider {
  const char* key;
  const char16_t* label;
  QString baseUrl;
  std::vector<QString> models;
};
// The provider chips in order, with the defaults a change applies.
const std::vector<GatewayProvider>& gatewayProviders();
const GatewayProvider* gatewayProvider(const QString& key);

struct GatewayForm {
  QString provider = QStringLiteral("orbilune");
  QString baseUrl;
  QString defaultModel;
  QString availableModels;
  QString routingMode = QStringLiteral("single");
  QString status = QStringLiteral("active");
  bool operator==(const GatewayForm&) const = default;
};

struct GatewayCheckRow {
  QString label;
  bool ok = false;
  QString value;
  bool operator==(const GatewayCheckRow&) const = default;
};

struct GatewayLogic {
  // The form from a binding; the key is never part of it.
  static GatewayForm hydrateForm(const core::Json& binding);
  // A provider change: the address and model follow the new provider's
  // defaults unless the user put in their own.
  static GatewayForm onProviderChanged(const GatewayForm& form, const QString& provider);
  static std::vector<GatewayCheckRow> checkRows(const GatewayForm& form, const QString& typedKey,
                                                const core::Json& binding);
  static QString keyFieldLabel(const core::Json& binding);
};

}  // namespace orbilune::app::screens
