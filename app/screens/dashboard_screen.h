#pragma once
// The workspace's home ("/dashboard"): how far the current workspace is
// from a formal customer delivery and its single next step, as one column
// of sections inside a pull-to-refresh area, with the delivery set-up.

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

#include "app/core/providers.h"
#include "app/screens/dashboard_controller.h"

class QScrollArea;
class QVBoxLayout;

namespace orbilune::app::widgets {
class RefreshArea;
}

namespace orbilune::app::screens {

class RealBusinessDeliverySetupDialog;

class DashboardScreen : public QWidget {
  Q_OBJECT
 public:
  using Go = std::function<void(const QString& location)>;
  DashboardScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  DashboardController& controller() { return controller_; }
  // The set-up dialog of the mode the workspace is in; null while a set-up
  // runs.
  RealBusinessDeliverySetupDialog* openDeliverySetupDialog();
  widgets::RefreshArea* refreshArea() const { return refresh_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void render();
  QWidget* buildColumn(const DashboardState& s);
  QWidget* fadeIn(QWidget* section, double delay);
  void reload();

  core::AppProviders& providers_;
  DashboardController controller_;
  Go go_;
  QVariantAnimation entrance_;
  QVBoxLayout* layout_;
  QWidget* shown_ = nullptr;
  widgets::RefreshArea* refresh_ = nullptr;
};

}  // namespace orbilune::app::screens
