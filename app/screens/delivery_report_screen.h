#pragma once
// The customer delivery report ("/delivery-report"): the report of the
// current workspace as one scrolling column of cards, built anew from the
// controller's state; copies the report, exports it with its hand-over
// metadata, opens exported reports and goes to the page of each gap.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/core/providers.h"
#include "app/screens/delivery_report_controller.h"

class QScrollArea;

namespace orbilune::app::screens {

class DeliveryReportScreen : public QWidget {
  Q_OBJECT
 public:
  using Go = std::function<void(const QString& location)>;
  DeliveryReportScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);

  DeliveryReportController& controller() { return controller_; }
  // Opens the export dialog (the given draft, else the latest export's);
  // null when an export runs or there is nothing to export.
  class DeliveryReportExportDialog* startExport(const std::optional<DeliveryReportExportDraft>& initial = std::nullopt);
  void copyReport();

 private:
  void render();
  QWidget* buildReport(const DeliveryReportState& s);
  void openFile(const QString& path);
  void openFolderOf(const QString& path);
  void copy(const QString& text, const QString& snack);

  core::AppProviders& providers_;
  DeliveryReportController controller_;
  Go go_;
  QScrollArea* scroll_;
};

}  // namespace orbilune::app::screens
