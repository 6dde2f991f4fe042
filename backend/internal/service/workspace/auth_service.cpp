/*
 * Signs people up, in and out, and reports who is signed in. Sign-up and login first ask whether
 * official auth is enabled and, if so, hand the request to that service; otherwise they work on
 * local accounts with hashed passwords. Both local paths end in the same step, which creates a
 * session and returns its token with the user and workspace. The desktop state is read from the
 * newest live session and not from a token.
 */
#include "internal/service/workspace/auth_service.h"

#include "internal/service/workspace/session_token.h"
#include "internal/service/workspace/workspace_access.h"
#include "internal/service/workspace/workspace_runtime.h"
#include "internal/service/workspace/workspace_service.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/password_hash.h"
#include "pkg/platform/text.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace {

namespace http = platform::http;
using model::DateTime;
using platform::Context;
using platform::Result;

namespace {

// Counted in bytes, not characters: four two-byte UTF-8 letters already reach 8.
constexpr std::size_t kMinPasswordBytes = 8;

platform::Error signUpFieldsRequired() {
  return http::httpError(400, "name, email and password with at least 8 characters are required");
}
platform::Error emailAlreadyRegistered() { return http::httpError(409, "email already registered"); }
platform::Error invalidCredentials() { return http::httpError(401, "invalid email or password"); }
platform::Error officialAuthUnavailable() { return http::httpError(503, "official auth is not available"); }

// Only the taken e-mail is the caller's doing; a disk, lock or other
// constraint failure is the server's.
bool emailTaken(const platform::Error& err) {
  // The column name is looked for in the message because another unique constraint can fail in the
  // same transaction, and that must not be reported as a taken e-mail.
  return platform::orm::isUniqueViolation(err) && err.message().find("users.email") != std::string::npos;
}

}  // namespace

std::string normalizeEmail(std::string_view email) {
  return platform::toLowerUnicode(platform::trimSpace(email));
}

// The three functions belong together: verify must understand what hash produces, and
// verifyNothing must cost as much as verify.
PasswordChecks PasswordChecks::bcrypt() {
  return {.hash = [](std::string_view password) { return platform::hashPassword(password); },
          .verify = [](std::string_view password,
                       std::string_view hash) { return platform::verifyPassword(password, hash); },
          .verifyNothing = [](std::string_view password) { platform::verifyAgainstDummyHash(password); }};
}

AuthService::AuthService(Options options) : options_(std::move(options)) {}

bool AuthService::officialEnabled() const {
  // No runtime counts as disabled. The setting is read on each call and not kept here.
  return options_.runtime && options_.runtime->settings().officialAuth.enabled;
}

Result<AuthResult> AuthService::signedIn(const Context& ctx, model::User user, model::Workspace workspace) const {
  // Reads user, so it has to run before user is moved into the result.
  auto token = options_.access->createSession(ctx, user);
  if (!token) return platform::fail(token.error());
  return AuthResult{.token = std::move(*token), .user = std::move(user), .workspace = std::move(workspace)};
}

Result<AuthResult> AuthService::Register(const Context& ctx, const SignUpFields& fields) const {
  if (officialEnabled()) {
    // Enabled but not wired up is a 503; it doesn't fall back to a local account.
    if (!options_.official) return platform::fail(officialAuthUnavailable());
    // The fields go over as received; the trimming and length checks below apply to local accounts
    // only.
    return options_.official->registerWithOfficialAccount(ctx, fields);
  }
  const std::string email = normalizeEmail(fields.email);
  const std::string name(platform::trimSpace(fields.name));
  std::string workspaceName(platform::trimSpace(fields.workspaceName));
  // Name and e-mail are tested after trimming, so blanks alone count as missing. The password is
  // taken exactly as typed, spaces included.
  if (name.empty() || email.empty() || fields.password.size() < kMinPasswordBytes) {
    return platform::fail(signUpFieldsRequired());
  }
  // A sign-up as "Ann" without a workspace name gets "Ann Workspace".
  if (workspaceName.empty()) workspaceName = name + " Workspace";

  // Hashed before any row is built, so a hashing failure stores nothing.
  auto hash = options_.passwords.hash(fields.password);
  if (!hash) return platform::fail(hash.error());

  // One instant stamps the user and the workspace rows alike.
  const DateTime now = DateTime::nowUTC(*options_.clock);
  model::User user{.ID = platform::newUUIDv4(),
                   .Email = email,
                   .Name = name,
                   .PasswordHash = std::move(*hash),
                   .CreatedAt = now,
                   .UpdatedAt = now};
  repository::WorkspaceProvision rows = options_.workspaceRows->provision(workspaceName, user.ID, now);
  // There is no lookup for the e-mail beforehand. The database's unique constraint decides, so of
  // two simultaneous sign-ups with one address the later insert gets the 409.
  if (auto r = options_.provisioning->CreateAccount(ctx, user, rows); !r) {
    if (emailTaken(r.error())) return platform::fail(emailAlreadyRegistered());
    return platform::fail(r.error());
  }
  // The account is stored first because the session refers to the user's id.
  return signedIn(ctx, std::move(user), std::move(rows.workspace));
}

Result<AuthResult> AuthService::Login(const Context& ctx, std::string_view rawEmail,
                                      const std::string& password) const {
  // Normalized ahead of the branch, so the official service also gets the trimmed, lowercased
  // address, unlike in Register.
  const std::string email = normalizeEmail(rawEmail);
  if (officialEnabled()) {
    if (!options_.official) return platform::fail(officialAuthUnavailable());
    return options_.official->loginWithOfficialAccount(ctx, email, password);
  }
  auto found = options_.users->GetByEmail(ctx, email);
  if (!found || !*found) {
    // As long as a wrong password takes, so the answer's time tells no one
    // which accounts exist.
    options_.passwords.verifyNothing(password);
    return platform::fail(invalidCredentials());
  }
  model::User user = std::move(**found);
  // A mirrored account's marker or a missing hash never matches, at the same cost.
  if (!options_.passwords.verify(password, user.PasswordHash.value_or(""))) {
    // The same error as for an unknown e-mail, so the text doesn't tell the two apart.
    return platform::fail(invalidCredentials());
  }
  // Looked up before the session is created: a user without a workspace gets the not-found error
  // and no session row is left.
  auto workspace = options_.access->firstWorkspaceForUser(ctx, user.ID);
  if (!workspace) return platform::fail(workspace.error());
  return signedIn(ctx, std::move(user), std::move(*workspace));
}

Result<AuthResult> AuthService::Me(const Context& ctx, const model::User& user) const {
  auto workspace = options_.access->firstWorkspaceForUser(ctx, user.ID);
  if (!workspace) return platform::fail(workspace.error());
  // Creates no session and leaves the token unset; the caller already has one.
  return AuthResult{.user = user, .workspace = std::move(*workspace)};
}

Result<DesktopSessionState> AuthService::DesktopSession(const Context& ctx) const {
  const DateTime now = DateTime::nowUTC(*options_.clock);
  auto session = options_.sessions->LatestLive(ctx, now);
  if (!session) return platform::fail(session.error());
  // No live session is a successful answer with loggedIn left at its default.
  if (!*session) return DesktopSessionState{.localServer = true};

  auto user = options_.users->GetByID(ctx, (*session)->UserID);
  if (!user) return platform::fail(user.error());
  if (!*user) return DesktopSessionState{};

  DesktopSessionState state{.loggedIn = true,
                            .localServer = true,
                            .user = std::move(**user),
                            .expiresAt = (*session)->ExpiresAt,
                            .detectedAt = now};
  // Picks the most recently updated workspace, while Login and Me return the one
  // firstWorkspaceForUser gives.
  auto workspace = options_.workspaces->LatestUpdatedForUser(ctx, state.user->ID);
  if (!workspace) return platform::fail(workspace.error());
  // A user without a workspace is still reported as logged in, with workspace and subscription
  // left unset.
  if (*workspace) {
    // Uses the workspace's id, so it has to come before the workspace is moved into the state.
    auto subscription = options_.subscriptions->GetByWorkspace(ctx, (*workspace)->ID);
    if (!subscription) return platform::fail(subscription.error());
    state.workspace = std::move(**workspace);
    state.subscription = std::move(*subscription);
  }
  return state;
}

void AuthService::Logout(const Context& ctx, std::string_view token) const {
  // Without a token there is no session to end, so storage isn't touched.
  if (token.empty()) return;
  (void)options_.sessions->DeleteByTokenHash(ctx, hashSessionToken(token));
}

}  // namespace orbilune::service::workspace
