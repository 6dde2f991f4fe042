#pragma once
// A bearer session of the workspace API. Only the SHA-256 of its token is
// kept; the token itself goes to the client once.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct AuthSession {
  std::string ID;
  std::string UserID;
  std::string TokenHash;  // never in JSON
  DateTime ExpiresAt;     // valid while strictly later than now
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "auth_sessions"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &AuthSession::ID).pk(),
        orm::text("user_id", &AuthSession::UserID).notNull().indexed(),
        orm::text("token_hash", &AuthSession::TokenHash).notNull().unique().noJson(),
        orm::text("expires_at", &AuthSession::ExpiresAt).notNull().indexed(),
        orm::text("created_at", &AuthSession::CreatedAt).notNull(),
        orm::text("updated_at", &AuthSession::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
