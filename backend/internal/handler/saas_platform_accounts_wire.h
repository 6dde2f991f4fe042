#pragma once
// The request records of the platform account routes and the accounts'
// record family. Neither request names the credential reference or the
// sync times: no route sets them.

#include <array>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/handler/record_family.h"
#include "internal/model/platform_account.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// What an account's create and update share; its platform is set on create only.
struct PlatformAccountFields {
  std::string BrandID;
  std::string AccountGroup;
  std::string AccountType;
  std::string AccountName;
  std::string DisplayName;
  std::string ExternalID;
  std::string OwnerLabel;
  std::string AuthType;
  std::string AuthStatus;
  std::string PublishMode;
  std::string Scopes;
  std::string Capabilities;
  std::string RiskNote;
  std::string HealthStatus;

  static constexpr auto fields() {
    namespace json = platform::json;
    using F = PlatformAccountFields;
    return std::tuple{json::field("brand_id", &F::BrandID),
                      json::field("account_group", &F::AccountGroup),
                      json::field("account_type", &F::AccountType),
                      json::field("account_name", &F::AccountName),
                      json::field("display_name", &F::DisplayName),
                      json::field("external_id", &F::ExternalID),
                      json::field("owner_label", &F::OwnerLabel),
                      json::field("auth_type", &F::AuthType),
                      json::field("auth_status", &F::AuthStatus),
                      json::field("publish_mode", &F::PublishMode),
                      json::field("scopes", &F::Scopes),
                      json::field("capabilities", &F::Capabilities),
                      json::field("risk_note", &F::RiskNote),
                      json::field("health_status", &F::HealthStatus)};
  }
};

struct UpdatePlatformAccountRequest : PlatformAccountFields {};

struct CreatePlatformAccountRequest : PlatformAccountFields {
  std::string Platform;

  static constexpr auto fields() {
    return std::tuple_cat(std::tuple{platform::json::field("platform", &CreatePlatformAccountRequest::Platform)},
                          PlatformAccountFields::fields());
  }
};

// Empty texts of a new account take their column's default (self_media,
// manual, manual, manual_package, pending); a patch changes a field only
// with a text that is not empty, as sent.
struct PlatformAccountFamily {
  using Record = model::PlatformAccount;
  using CreateRequest = CreatePlatformAccountRequest;
  using UpdateRequest = UpdatePlatformAccountRequest;
  static constexpr family::Texts kTexts{.record = "PlatformAccount",
                                        .required = "platform and account_name are required",
                                        .notFound = "platform account not found"};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::BindThenRead};
  static constexpr std::array<std::string_view, 3> kListFilters{"platform", "account_group", "auth_status"};

  static constexpr auto trimmedOnCreate() {
    return std::tuple{&CreatePlatformAccountRequest::Platform, &CreatePlatformAccountRequest::AccountName};
  }
  static constexpr auto required() {
    return std::tuple{&CreatePlatformAccountRequest::Platform, &CreatePlatformAccountRequest::AccountName};
  }
  static constexpr auto update() {
    using family::whenNotEmpty;
    using F = PlatformAccountFields;
    return std::tuple{whenNotEmpty(&F::BrandID, &Record::BrandID),
                      whenNotEmpty(&F::AccountGroup, &Record::AccountGroup),
                      whenNotEmpty(&F::AccountType, &Record::AccountType),
                      whenNotEmpty(&F::AccountName, &Record::AccountName),
                      whenNotEmpty(&F::DisplayName, &Record::DisplayName),
                      whenNotEmpty(&F::ExternalID, &Record::ExternalID),
                      whenNotEmpty(&F::OwnerLabel, &Record::OwnerLabel),
                      whenNotEmpty(&F::AuthType, &Record::AuthType),
                      whenNotEmpty(&F::AuthStatus, &Record::AuthStatus),
                      whenNotEmpty(&F::PublishMode, &Record::PublishMode),
                      whenNotEmpty(&F::Scopes, &Record::Scopes),
                      whenNotEmpty(&F::Capabilities, &Record::Capabilities),
                      whenNotEmpty(&F::RiskNote, &Record::RiskNote),
                      whenNotEmpty(&F::HealthStatus, &Record::HealthStatus)};
  }
  static constexpr auto create() {
    return std::tuple_cat(
        std::tuple{family::whenNotEmpty(&CreatePlatformAccountRequest::Platform, &Record::Platform)}, update());
  }
};

}  // namespace orbilune::handler
