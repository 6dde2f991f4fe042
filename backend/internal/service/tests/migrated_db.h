#pragma once
// The harness's migrated database under the name the service tests use.

#include "internal/service/tests/temp_dir.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::testing {

using orbilune::testing::MigratedDb;
using orbilune::testing::MigratedDbOptions;

}  // namespace orbilune::service::testing
