#pragma once
// The Connector evidence page's flow: one load reads the export folder,
// both index files and the newest exported file, and derives the
// acceptance and health summaries; numbered, so only the newest applies.

#include "app/screens/connector_export_service.h"
#include "app/screens/connector_page_logic.h"
#include "app/screens/workbench_load.h"
#include "app/screens/workbench_logic.h"

namespace orbilune::app::screens {

struct ConnectorState {
  ConnectorPageData data;
  bool loading = true;
  bool failed = false;
  QString error;
  bool everLoaded = false;
  bool settled = false;

  ListBody body() const { return listBody(loading, failed, false, everLoaded); }
  bool operator==(const ConnectorState&) const = default;
};

class ConnectorController : public WorkbenchLoadController<ConnectorState> {
  Q_OBJECT
 public:
  explicit ConnectorController(ConnectorExportService exports, QObject* parent = nullptr);

  const ConnectorExportService& exports() const { return exports_; }
  void load();

 private:
  ConnectorExportService exports_;
};

}  // namespace orbilune::app::screens
