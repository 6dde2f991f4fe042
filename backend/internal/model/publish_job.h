#pragma once
// A publishing job. Only its key so far: the subsystem that works on the table declares
// its further columns here, and the automatic migration adds them to existing files.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct PublishJob {
  std::string ID;

  static constexpr std::string_view TableName() { return "publish_jobs"; }
  static constexpr auto fields() { return std::tuple{platform::orm::text("id", &PublishJob::ID).pk()}; }
};

}  // namespace orbilune::model
