#pragma once
// The dashboard's delivery set-up: the nine facts of the customer being
// delivered to, in three sections, checked before the dialog closes with
// them. One dialog for both modes (first initialization, archive update).

#include <QString>

#include <map>

#include "app/screens/dashboard_controller.h"
#include "app/widgets/form_dialog.h"

class QLabel;

namespace orbilune::app::widgets {
class DialogTextField;
}

namespace orbilune::app::screens {

class RealBusinessDeliverySetupDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  explicit RealBusinessDeliverySetupDialog(DeliverySetupMode mode, QWidget* parent = nullptr);

  // The trimmed facts; meaningful once accepted.
  DeliverySetupDraft draft() const { return result_; }
  // By the field's key ("brandName" …).
  widgets::DialogTextField* field(const QString& key) const;
  QString errorOf(const QString& key) const;
  QString banner() const;

 private:
  DeliverySetupDraft current() const;
  void showValidation(const SetupValidation& v);
  void clearErrorsIfNeeded();

  struct Entry {
    QString key;
    widgets::DialogTextField* field;
    QLabel* error;
  };
  std::vector<Entry> entries_;
  QLabel* banner_;
  bool showingErrors_ = false;
  DeliverySetupDraft result_;
};

}  // namespace orbilune::app::screens
