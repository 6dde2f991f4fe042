#pragma once
// The dashboard's flow: one load (the dashboard, billing and model binding
// replies and the two local index loaders together), and the delivery
// set-up, which either initializes the workspace through the delivery
// bootstrap or rewrites the newest brand, plan, asset and lead.

#include <QString>

#include <functional>
#include <map>
#include <optional>

#include "app/core/state_notifier.h"
#include "app/screens/dashboard_data.h"

namespace orbilune::app::platform {
class Clock;
}
namespace orbilune::app::services {
class LocalConfigService;
}

namespace orbilune::app::screens {

// The facts of the customer being delivered to; each text trimmed.
struct DeliverySetupDraft {
  QString brandName;
  QString platform = QStringLiteral("xiaohongshu");
  QString positioning;
  QString audience;
  QString serviceOffer;
  QString contentGoal;
  QString leadNickname;
  QString leadChannel = QStringLiteral("private_message");
  QString leadContext;
  DeliverySetupDraft trimmed() const;
  bool operator==(const DeliverySetupDraft&) const = default;
};

struct SetupValidation {
  // Field key ("brandName" …) to its message.
  std::map<QString, QString> errors;
  QString banner;
  bool passed() const { return errors.empty(); }
};
SetupValidation validateSetupDraft(const DeliverySetupDraft& draft);

enum class DeliverySetupMode { initialize, update };

QString deliverySetupAssetTitle(const DeliverySetupDraft& d);
QString deliverySetupAssetOutline(const DeliverySetupDraft& d);
QString deliverySetupAssetBody(const DeliverySetupDraft& d);
QString deliverySetupLeadNotes(const DeliverySetupDraft& d);
services::DeliveryBootstrapInput deliveryBootstrapInput(const DeliverySetupDraft& d);

struct DashboardState {
  bool isLoading = true;
  std::optional<QString> error;
  DashboardData data;
  bool isSavingArchive = false;
  bool isSetupInProgress = false;
  bool settled = false;

  bool showFirstRunSetupCard() const { return !isSavingArchive && !data.hasCoreDeliveryEntities(); }
  bool showPostSetupCard() const {
    return data.hasCoreDeliveryEntities() && data.hasPostSetupGaps() && !isSavingArchive;
  }
  bool operator==(const DashboardState&) const = default;
};

class DashboardController : public core::StateNotifier<DashboardState> {
  Q_OBJECT
 public:
  DashboardController(services::SaaSService& saas, services::LocalConfigService& config,
                      std::function<services::AuthState()> auth, const platform::Clock& clock,
                      QObject* parent = nullptr);

  // Ends with the load; never fails.
  core::Pending<std::monostate, std::monostate> load();

  // The mode the set-up opens in, or none while a flow or a save runs
  // (then the flow is marked as running until finishSetup).
  std::optional<DeliverySetupMode> beginSetup();
  // With the dialog's draft (none when cancelled): saves in that mode.
  void finishSetup(DeliverySetupMode mode, const std::optional<DeliverySetupDraft>& draft);

 signals:
  void snack(const QString& text, bool failure);
  void navigate(const QString& location);

 private:
  void submitDeliverySetup(const DeliverySetupDraft& d);
  void updateCurrentDeliveryArchive(const DeliverySetupDraft& d);
  void setSaving(bool saving);
  void endSetup();
  // Reloads, then tells the outcome and goes to the report.
  void succeed(const QString& text);
  void fail(const QString& fallback, const services::SaaSError& error);

  services::SaaSService& saas_;
  services::LocalConfigService& config_;
  std::function<services::AuthState()> auth_;
  const platform::Clock& clock_;
};

}  // namespace orbilune::app::screens
