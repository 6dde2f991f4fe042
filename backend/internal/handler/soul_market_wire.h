/*
 * Holds the two records that acknowledge a soul's install and uninstall, each pairing its members
 * with JSON keys through fields().
 */
#pragma once
// The soul market's acknowledgements; the personas themselves are written
// through service::soul::SoulPersona's table.

#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// POST /market/souls/:id/install
struct SoulInstalledResponse {
  std::string InstalledID;
  // Defaults make the record a success as soon as it is built, so a handler fills in the id alone
  // and must refuse before building one.
  std::string Message = "soul installed successfully";
  bool Success = true;

  // The key is the text given here, not the member's name: InstalledID goes out as "installed_id".
  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("installed_id", &SoulInstalledResponse::InstalledID),
                      json::field("message", &SoulInstalledResponse::Message),
                      json::field("success", &SoulInstalledResponse::Success)};
  }
};

// POST /market/souls/:id/uninstall
struct SoulUninstalledResponse {
  // Sent as "id", where the install answer says "installed_id".
  std::string ID;
  std::string Message = "soul uninstalled successfully";
  bool Success = true;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("id", &SoulUninstalledResponse::ID),
                      json::field("message", &SoulUninstalledResponse::Message),
                      json::field("success", &SoulUninstalledResponse::Success)};
  }
};

}  // namespace orbilune::handler
