#pragma once
// The harness's test directory under the name the service tests use.

#include "tests/harness/temp_dir.h"

namespace orbilune::service::testing {

using orbilune::testing::TempDir;

}  // namespace orbilune::service::testing
