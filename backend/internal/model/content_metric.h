#pragma once
// A content metric. Only its key so far: the subsystem that works on the table declares
// its further columns here, and the automatic migration adds them to existing files.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ContentMetric {
  std::string ID;

  static constexpr std::string_view TableName() { return "content_metrics"; }
  static constexpr auto fields() { return std::tuple{platform::orm::text("id", &ContentMetric::ID).pk()}; }
};

}  // namespace orbilune::model
