#pragma once
// A person who signs in to the workspace API: a local account with a bcrypt
// hash, or one mirrored from the official account service.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct User {
  std::string ID;
  std::string Email;  // trimmed and lower-cased before it is stored or looked up
  std::string Name;
  // A bcrypt hash, or "official-auth" for a mirrored account; never in JSON.
  std::optional<std::string> PasswordHash;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "users"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &User::ID).pk(),
        orm::text("email", &User::Email).notNull().unique(),
        orm::text("name", &User::Name).notNull(),
        orm::text("password_hash", &User::PasswordHash).noJson(),
        orm::text("created_at", &User::CreatedAt).notNull(),
        orm::text("updated_at", &User::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
