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

// The account's own fields but those no route sets; what create and update
// share leaves out the platform too, which is set on create only.
template <platform::json::Key... AlsoLeftOut>
constexpr auto platformAccountInput() {
  return family::inputFields<model::PlatformAccount, "credential_ref", "last_sync_at", "token_expires_at",
                             AlsoLeftOut...>();
}

struct PlatformAccountFields : model::PlatformAccount {
  static constexpr auto fields() { return platformAccountInput<"platform">(); }
};

struct UpdatePlatformAccountRequest : PlatformAccountFields {};

struct CreatePlatformAccountRequest : PlatformAccountFields {
  static constexpr auto fields() { return platformAccountInput<>(); }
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
