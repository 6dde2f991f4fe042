#pragma once
// An account a workspace operates on one publishing platform, with its
// type, authorisation, publishing mode and health kept by hand. Nothing
// here talks to a platform, and no route sets the credential reference or
// the two sync times.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct PlatformAccount {
  std::string ID;
  std::string WorkspaceID;
  std::string BrandID;  // never checked against the brands
  std::string AccountGroup;
  std::string AccountType;
  std::string Platform;  // fixed after creation
  std::string AccountName;
  std::string DisplayName;
  std::string ExternalID;
  std::string OwnerLabel;
  std::string AuthType;
  std::string AuthStatus;
  std::string PublishMode;  // the publish-job submission reads it
  std::string Scopes;
  std::string Capabilities;
  std::string CredentialRef;
  std::string RiskNote;
  std::string HealthStatus;  // "healthy" marks a working account
  std::optional<DateTime> LastSyncAt;
  std::optional<DateTime> TokenExpiresAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "platform_accounts"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    using A = PlatformAccount;
    return std::tuple{orm::text("id", &A::ID).pk(),
                      orm::text("workspace_id", &A::WorkspaceID).notNull().indexed(),
                      orm::text("brand_id", &A::BrandID).indexed(),
                      orm::text("account_group", &A::AccountGroup).indexed(),
                      orm::text("account_type", &A::AccountType).notNull().defaultText("self_media").indexed(),
                      orm::text("platform", &A::Platform).notNull().indexed(),
                      orm::text("account_name", &A::AccountName).notNull(),
                      orm::text("display_name", &A::DisplayName),
                      orm::text("external_id", &A::ExternalID).indexed(),
                      orm::text("owner_label", &A::OwnerLabel),
                      orm::text("auth_type", &A::AuthType).notNull().defaultText("manual"),
                      orm::text("auth_status", &A::AuthStatus).notNull().defaultText("manual").indexed(),
                      orm::text("publish_mode", &A::PublishMode).notNull().defaultText("manual_package"),
                      orm::text("scopes", &A::Scopes),
                      orm::text("capabilities", &A::Capabilities),
                      orm::text("credential_ref", &A::CredentialRef),
                      orm::text("risk_note", &A::RiskNote),
                      orm::text("health_status", &A::HealthStatus).notNull().defaultText("pending").indexed(),
                      orm::text("last_sync_at", &A::LastSyncAt).omitEmpty(),
                      orm::text("token_expires_at", &A::TokenExpiresAt).omitEmpty(),
                      orm::text("created_at", &A::CreatedAt).notNull(),
                      orm::text("updated_at", &A::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
