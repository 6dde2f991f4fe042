#pragma once
// The billing page's flow (the billing summary, the model binding and the
// dashboard, loaded together; only the newest load may set them) and the
// model gateway page's (the binding loaded at open and on "重试", one save
// at a time; the API key is handed to save() and kept nowhere).

#include <QString>

#include "app/core/json.h"
#include "app/core/state_notifier.h"
#include "app/screens/billing_logic.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

struct BillingState {
  core::Json subscription = core::Json::object();
  core::Json usage = core::Json::object();
  core::Json limits = core::Json::object();
  core::Json binding = core::Json::object();
  core::Json dashboard = core::Json::object();
  bool loading = true;
  bool failed = false;
  QString error;
  bool everLoaded = false;
  bool settled = false;
  bool operator==(const BillingState&) const = default;
};

class BillingController : public core::StateNotifier<BillingState> {
  Q_OBJECT
 public:
  explicit BillingController(services::SaaSService& saas, QObject* parent = nullptr);
  void load();

 private:
  services::SaaSService& saas_;
  int loads_ = 0;
};

struct ModelGatewayState {
  core::Json binding = core::Json::object();
  bool loading = true;
  bool saving = false;
  bool loadFailed = false;
  QString loadError;
  QString saveError;
  bool settled = false;
  bool canEdit() const { return BillingLogic::canManage(binding); }
  bool operator==(const ModelGatewayState&) const = default;
};

class ModelGatewayController : public core::StateNotifier<ModelGatewayState> {
  Q_OBJECT
 public:
  explicit ModelGatewayController(services::SaaSService& saas, QObject* parent = nullptr);
  void load();
  // Sends the form's seven texts, trimmed; a key of blanks goes as "",
  // which keeps the stored key. Nothing while a save runs.
  void save(const GatewayForm& form, const QString& apiKey);

 signals:
  // The binding is loaded (the form is filled from it).
  void loaded();
  void saved();

 private:
  services::SaaSService& saas_;
};

}  // namespace orbilune::app::screens
