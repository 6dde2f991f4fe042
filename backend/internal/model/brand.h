#pragma once
// A brand. Only its key so far: the subsystem that works on the table declares
// its further columns here, and the automatic migration adds them to existing files.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Brand {
  std::string ID;

  static constexpr std::string_view TableName() { return "brands"; }
  static constexpr auto fields() { return std::tuple{platform::orm::text("id", &Brand::ID).pk()}; }
};

}  // namespace orbilune::model
