/*
 * Each sign-up or sign-in first picks its road: with official auth enabled the request goes to the
 * official client, otherwise the local checks, bcrypt and stores handle it. On the local road both
 * end in signedIn, which makes the session and joins token, user and workspace. Login wraps either
 * road's outcome in the attempt limits, keyed by peer and normalized e-mail, so they must be asked
 * before the password is tried and told afterwards. The methods are const and keep no state of
 * their own; what lasts lives in the stores and the limits object.
 */
#include "internal/service/workspace/access/auth_service.h"

#include "internal/errors/refusal.h"

#include "internal/service/workspace/access/session_token.h"
#include "internal/service/workspace/access/sign_in_limits.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/access/workspace_service.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/password_hash.h"
#include "pkg/platform/text.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::access {

using orbilune::model::DateTime;
using platform::Context;
using platform::Result;

namespace {

constexpr std::size_t kMinPasswordBytes = 8;

platform::Error signUpFieldsRequired() {
  return errors::badInput("name, email and password with at least 8 characters are required");
}
platform::Error emailAlreadyRegistered() { return errors::conflict("email already registered"); }
platform::Error invalidCredentials() { return errors::unauthenticated("invalid email or password"); }
platform::Error passwordUnusable() { return errors::badInput("password must be at most 72 bytes and contain no NUL"); }
platform::Error invalidEmailOrName() { return errors::badInput("invalid email or name"); }
platform::Error tooManyAttempts(std::chrono::seconds wait) {
  return errors::throttled("too many sign-in attempts, try again later", wait);
}
platform::Error officialAuthUnavailable() { return errors::unavailable("official auth is not available"); }

// Only the taken e-mail is the caller's doing; a disk, lock or other
// constraint failure is the server's.
bool emailTaken(const platform::Error& err) {
  return platform::orm::isUniqueViolation(err) && err.message().find("users.email") != std::string::npos;
}

// Both limits count bytes after trimming. A default workspace name is built after the check, so it
// may reach 210 bytes: 200 of name plus the 10 of " Workspace".
constexpr std::size_t kMaxEmailBytes = 254;
constexpr std::size_t kMaxNameBytes = 200;

// C0 controls, DEL, and C1 controls in their UTF-8 form.
bool hasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7f) return true;
    if (b == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

// Refused sign-ins the limits count: the local road's 401, and what the
// official road answers for the caller's credentials.
bool countsAsRefusal(const platform::Error& err) {
  const auto* r = errors::refusalOf(err);
  if (!r) return false;
  const int status = r->status();
  return status >= 400 && status < 500 && status != 429;
}

}  // namespace

std::string normalizeEmail(std::string_view email) {
  return platform::toLowerUnicode(platform::trimSpace(email));
}

// runtime, official, limits and passwords.bcrypt may be null and are tested before use; the other
// pointers are dereferenced untested and must be set.
AuthService::AuthService(Options options) : options_(std::move(options)) {}

// Register and Login both take their runner from here, so hashing and checking go through the same
// one.
const platform::BcryptRunner& AuthService::bcrypt() const {
  return options_.passwords.bcrypt ? *options_.passwords.bcrypt : platform::libcryptRunner();
}

// Without a runtime the local road is taken.
bool AuthService::officialEnabled() const {
  return options_.runtime && options_.runtime->settings().officialAuth.enabled;
}

Result<AuthResult> AuthService::signedIn(const Context& ctx, orbilune::model::User user,
                                         orbilune::model::Workspace workspace) const {
  // The session is made while user is still whole; the moves into the result come after it.
  auto token = options_.access->createSession(ctx, user);
  if (!token) return platform::fail(token.error());
  return AuthResult{.token = std::move(*token), .user = std::move(user), .workspace = std::move(workspace)};
}

// The cheap checks come first, then the costly bcrypt hash, and the database last, so a malformed
// request costs neither hash nor write.
Result<AuthResult> AuthService::Register(const Context& ctx, const SignUpFields& fields) const {
  if (officialEnabled()) {
    if (!options_.official) return platform::fail(officialAuthUnavailable());
    return options_.official->registerWithOfficialAccount(ctx, fields);
  }
  const std::string email = normalizeEmail(fields.email);
  const std::string name(platform::trimSpace(fields.name));
  std::string workspaceName(platform::trimSpace(fields.workspaceName));
  // The password is measured in bytes and not trimmed: "pässwor" has seven characters but eight
  // bytes, and passes.
  if (name.empty() || email.empty() || fields.password.size() < kMinPasswordBytes) {
    return platform::fail(signUpFieldsRequired());
  }
  if (email.size() > kMaxEmailBytes || name.size() > kMaxNameBytes || workspaceName.size() > kMaxNameBytes ||
      hasControl(email) || hasControl(name) || hasControl(workspaceName)) {
    return platform::fail(invalidEmailOrName());
  }
  // bcrypt reads no further than 72 bytes, and a C string ends at a NUL; without this check,
  // passwords differing only beyond that point would open the same account.
  if (fields.password.size() > platform::kBcryptMaxPasswordBytes ||
      fields.password.find('\0') != std::string::npos) {
    return platform::fail(passwordUnusable());
  }
  if (workspaceName.empty()) workspaceName = name + " Workspace";

  auto hash = platform::hashPassword(fields.password, options_.passwords.cost, platform::secureRandomSource(), bcrypt());
  if (!hash) return platform::fail(hash.error());

  const DateTime now = DateTime::nowUTC(*options_.clock);
  // The ID is made here, not by the store, because the workspace rows below need their owner
  // before anything is inserted.
  orbilune::model::User user{.ID = platform::newUUIDv4(),
                             .Email = email,
                             .Name = name,
                             .PasswordHash = std::move(*hash),
                             .CreatedAt = now,
                             .UpdatedAt = now};
  repository::WorkspaceProvision rows = options_.workspaceRows->provision(workspaceName, user.ID, now);
  // A taken e-mail shows up here as a failed insert. No lookup precedes it, so of two simultaneous
  // sign-ups the constraint decides.
  if (auto r = options_.provisioning->CreateAccount(ctx, user, rows); !r) {
    if (emailTaken(r.error())) return platform::fail(emailAlreadyRegistered());
    return platform::fail(r.error());
  }
  return signedIn(ctx, std::move(user), std::move(rows.workspace));
}

Result<AuthResult> AuthService::Login(const Context& ctx, std::string_view rawEmail, const std::string& password,
                                      std::string_view peer) const {
  // The limits and the account lookup share this form, so changing case or adding outer spaces
  // gives no fresh set of attempts.
  const std::string email = normalizeEmail(rawEmail);
  SignInLimits* const limits = options_.limits.get();
  if (limits) {
    // Asked before any lookup or bcrypt run, so a locked caller costs little.
    if (const auto wait = limits->lockedFor(peer, email)) return platform::fail(tooManyAttempts(*wait));
  }
  // Takes the final outcome of either road: success is noted, a counted refusal may turn into a
  // throttled answer, and other errors pass through unchanged.
  auto signedInOrRefused = [&](Result<AuthResult> r) -> Result<AuthResult> {
    if (limits && r) limits->noteSuccess(peer, email);
    if (limits && !r && countsAsRefusal(r.error())) {
      // A table full of locks has no place to count it: answered as locked.
      if (const auto wait = limits->noteRefusal(peer, email)) return platform::fail(tooManyAttempts(*wait));
    }
    return r;
  };
  if (officialEnabled()) {
    // Returned past the wrapper, so a missing client does not count against the caller.
    if (!options_.official) return platform::fail(officialAuthUnavailable());
    return signedInOrRefused(options_.official->loginWithOfficialAccount(ctx, email, password));
  }
  auto found = options_.users->GetByEmail(ctx, email);
  const bool known = found && *found;
  // One bcrypt run whether or not the account exists or has a hash (a
  // mirrored account's marker, nothing): the answer's time tells no one
  // which accounts exist.
  const std::string stored = known ? (**found).PasswordHash.value_or("") : std::string();
  // verifyPassword must stay on the left: with !known first, the short circuit would skip bcrypt
  // for unknown accounts and their answers would come back sooner.
  if (!platform::verifyPassword(password, stored, bcrypt()) || !known) {
    return signedInOrRefused(platform::fail(invalidCredentials()));
  }
  orbilune::model::User user = std::move(**found);
  auto workspace = options_.access->firstWorkspaceForUser(ctx, user.ID);
  // The password was right but no session exists yet, so this failure is noted neither as a
  // success nor as a refusal.
  if (!workspace) return platform::fail(workspace.error());
  return signedInOrRefused(signedIn(ctx, std::move(user), std::move(*workspace)));
}

Result<AuthResult> AuthService::Me(const Context& ctx, const orbilune::model::User& user) const {
  auto workspace = options_.access->firstWorkspaceForUser(ctx, user.ID);
  if (!workspace) return platform::fail(workspace.error());
  return AuthResult{.user = user, .workspace = std::move(*workspace)};
}

Result<DesktopSessionState> AuthService::DesktopSession(const Context& ctx) const {
  const DateTime now = DateTime::nowUTC(*options_.clock);
  auto session = options_.sessions->LatestLive(ctx, now);
  if (!session) return platform::fail(session.error());
  // No live session still reports the local server; a session whose user is gone, below, reports
  // neither flag.
  if (!*session) return DesktopSessionState{.localServer = true};

  auto user = options_.users->GetByID(ctx, (*session)->UserID);
  if (!user) return platform::fail(user.error());
  if (!*user) return DesktopSessionState{};

  DesktopSessionState state{.loggedIn = true,
                            .localServer = true,
                            .user = std::move(**user),
                            .expiresAt = (*session)->ExpiresAt,
                            .detectedAt = now};
  auto workspace = options_.workspaces->LatestUpdatedForUser(ctx, state.user->ID);
  if (!workspace) return platform::fail(workspace.error());
  // A user without a workspace still counts as logged in, with workspace and subscription left
  // empty. A missing subscription is not created here.
  if (*workspace) {
    auto subscription = options_.subscriptions->GetByWorkspace(ctx, (*workspace)->ID);
    if (!subscription) return platform::fail(subscription.error());
    state.workspace = std::move(**workspace);
    state.subscription = std::move(*subscription);
  }
  return state;
}

void AuthService::Logout(const Context& ctx, std::string_view token) const {
  // The store is asked by the token's hash, not the token itself, and its result is dropped
  // because sign-out has no failure to report.
  if (token.empty()) return;
  (void)options_.sessions->DeleteByTokenHash(ctx, hashSessionToken(token));
}

}  // namespace orbilune::service::workspace::access
