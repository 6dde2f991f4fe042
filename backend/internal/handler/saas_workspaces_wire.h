#pragma once
// The workspace list and create routes' wire records.

#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// POST /api/saas/workspaces; the owner is always the caller, so the two
// owner fields are read and ignored.
struct CreateWorkspaceRequest {
  std::string Name;
  std::string OwnerName;
  std::string OwnerEmail;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("name", &CreateWorkspaceRequest::Name),
                      json::field("owner_name", &CreateWorkspaceRequest::OwnerName),
                      json::field("owner_email", &CreateWorkspaceRequest::OwnerEmail)};
  }
};

}  // namespace orbilune::handler
