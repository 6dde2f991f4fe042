#pragma once
// A signed-in session. Only its key so far: the subsystem that works on the table declares
// its further columns here, and the automatic migration adds them to existing files.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct AuthSession {
  std::string ID;

  static constexpr std::string_view TableName() { return "auth_sessions"; }
  static constexpr auto fields() { return std::tuple{platform::orm::text("id", &AuthSession::ID).pk()}; }
};

}  // namespace orbilune::model
