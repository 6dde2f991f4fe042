#pragma once
// The automatic schema migration's list of row types.

#include <vector>

#include "pkg/platform/orm/schema.h"

namespace orbilune::repository {

// The 46 tables of the automatic schema migration, in their fixed order.
// A new entity adds its line here; the workflow tables come from a file
// migration and stay out.
std::vector<platform::orm::TableSchema> allRowTypes();

}  // namespace orbilune::repository
