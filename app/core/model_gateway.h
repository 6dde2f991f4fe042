#pragma once
// The product's own model relay: the "orbilune" gateway's default base
// address, the same host as the server's gateway endpoint.

#include <QString>

namespace orbilune::app::core {

inline QString modelGatewayUrl() { return QStringLiteral("https://gateway.orbilune.com"); }

}  // namespace orbilune::app::core
