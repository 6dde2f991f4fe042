#pragma once
// The text a page shows for a failed workspace call: the server's own
// words when its reply carried them (its "error", else its "message"),
// else the client's description of the failure.

#include <QString>

#include "app/services/api_error.h"
#include "app/services/saas_service.h"

namespace orbilune::app::services {

QString httpFailureMessage(const ApiError& error);
QString httpFailureMessage(const SaaSError& error);

}  // namespace orbilune::app::services
