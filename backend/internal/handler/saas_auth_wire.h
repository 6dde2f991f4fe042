/*
 * Ties each account record to its JSON keys through a static fields() list of key and member
 * pointer. Requests are filled from the body by the handler's bindBody calls, and responses are
 * built there and passed to answerDataRecord. Optional members together with omitEmpty() let an
 * answer drop a key instead of sending an empty value.
 */
#pragma once
// The account routes' wire records: the sign-up and sign-in bodies, the
// session answer with the public view of a user, and the desktop session.

#include <optional>
#include <string>
#include <tuple>

#include "internal/model/datetime.h"
#include "internal/model/subscription.h"
#include "internal/model/user.h"
#include "internal/model/workspace.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// POST /api/saas/auth/register
struct RegisterRequest {
  // No field is marked as required here; a string that was not filled is simply empty, and the
  // handler passes it on that way.
  std::string Name;
  std::string Email;
  std::string Password;
  std::string WorkspaceName;

  static constexpr auto fields() {
    namespace json = platform::json;
    // The quoted keys are what clients send. A member can be renamed freely, but changing a key
    // breaks them.
    return std::tuple{json::field("name", &RegisterRequest::Name), json::field("email", &RegisterRequest::Email),
                      json::field("password", &RegisterRequest::Password),
                      json::field("workspace_name", &RegisterRequest::WorkspaceName)};
  }
};

// POST /api/saas/auth/login
struct LoginRequest {
  std::string Email;
  std::string Password;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("email", &LoginRequest::Email), json::field("password", &LoginRequest::Password)};
  }
};

// The public view of a user (sessionUser).
struct SessionUserResponse {
  std::string ID;
  std::string Name;
  std::string Email;

  // The values are matched by position, so their order must follow the declarations above;
  // swapping two strings would still compile. They are copied, so the result does not depend on
  // the user living on.
  static SessionUserResponse of(const model::User& user) { return {user.ID, user.Name, user.Email}; }

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("id", &SessionUserResponse::ID), json::field("name", &SessionUserResponse::Name),
                      json::field("email", &SessionUserResponse::Email)};
  }
};

// A sign-up, a sign-in or the current session; the token is left out when empty.
struct AuthResponse {
  std::string Token;
  SessionUserResponse User;
  // Sent as the model record itself, unlike the user, so a change to that record's JSON shows up
  // in this answer too.
  model::Workspace Workspace;

  static constexpr auto fields() {
    namespace json = platform::json;
    // Only the token may be missing; user and workspace are written in every session answer.
    return std::tuple{json::field("token", &AuthResponse::Token).omitEmpty(),
                      json::field("user", &AuthResponse::User), json::field("workspace", &AuthResponse::Workspace)};
  }
};

// The handler creates this record only for a detected server, so its absence, not another status
// text, says that there is none.
struct LocalServerStatus {
  std::string Status;
  std::optional<model::DateTime> DetectedAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("status", &LocalServerStatus::Status),
                      json::field("detected_at", &LocalServerStatus::DetectedAt).omitEmpty()};
  }
};

// GET /api/saas/auth/desktop-session; what is not known is left out.
struct DesktopSessionResponse {
  bool LoggedIn = false;
  // Optional, so that an unknown user drops the key instead of appearing as an object with three
  // empty strings.
  std::optional<SessionUserResponse> User;
  std::optional<model::DateTime> ExpiresAt;
  std::optional<LocalServerStatus> LocalServer;
  std::optional<model::Workspace> Workspace;
  std::optional<model::Subscription> Subscription;

  static constexpr auto fields() {
    namespace json = platform::json;
    // The one key without omitEmpty(): with nothing else known, the record is just
    // {"logged_in":false}.
    return std::tuple{json::field("logged_in", &DesktopSessionResponse::LoggedIn),
                      json::field("user", &DesktopSessionResponse::User).omitEmpty(),
                      json::field("expires_at", &DesktopSessionResponse::ExpiresAt).omitEmpty(),
                      json::field("local_server", &DesktopSessionResponse::LocalServer).omitEmpty(),
                      json::field("workspace", &DesktopSessionResponse::Workspace).omitEmpty(),
                      json::field("subscription", &DesktopSessionResponse::Subscription).omitEmpty()};
  }
};

// POST /api/saas/auth/logout
struct LogoutResponse {
  // The default makes a plain LogoutResponse{} come out as {"ok":true}.
  bool OK = true;

  static constexpr auto fields() { return std::tuple{platform::json::field("ok", &LogoutResponse::OK)}; }
};

}  // namespace orbilune::handler
