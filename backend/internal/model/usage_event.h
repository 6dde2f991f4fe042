#pragma once
// A usage event. Only its key so far: the subsystem that works on the table declares
// its further columns here, and the automatic migration adds them to existing files.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct UsageEvent {
  std::string ID;

  static constexpr std::string_view TableName() { return "usage_events"; }
  static constexpr auto fields() { return std::tuple{platform::orm::text("id", &UsageEvent::ID).pk()}; }
};

}  // namespace orbilune::model
