/*
 * Defines the special members of Components where ExperienceService is complete, as destroying its
 * unique_ptr requires.
 */
#include "cmd/server/wiring.h"

#include "internal/service/experience/experience_service.h"

namespace orbilune::server {

Components::Components() = default;
Components::~Components() = default;
Components::Components(Components&&) noexcept = default;
Components& Components::operator=(Components&&) noexcept = default;

}  // namespace orbilune::server
