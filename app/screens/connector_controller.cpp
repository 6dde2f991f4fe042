/*
 * Reads the evidence once and derives the acceptance and health summaries from that same snapshot
 * when it arrives.
 */
#include "app/screens/connector_controller.h"

namespace orbilune::app::screens {

ConnectorController::ConnectorController(ConnectorExportService exports, QObject* parent)
    : WorkbenchLoadController<ConnectorState>(ConnectorState{}, parent), exports_(exports) {}

void ConnectorController::load() {
  runLoad(exports_.readEvidence(), [](ConnectorState& s, const services::ConnectorEvidence& e) {
    // The values are matched by position, so their order must follow ConnectorPageData.
    s.data = {e.directory, e.exports, e.reports, services::evaluateAcceptance(e), services::evaluateHealth(e)};
  });
}

}  // namespace orbilune::app::screens
