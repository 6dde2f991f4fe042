#pragma once
// Local accounts and their sessions: sign-up (the account and its first
// workspace in one transaction, then a session), sign-in, the current
// session, the desktop session and sign-out. With the official account
// service switched on (official_auth.enabled), sign-up and sign-in go to
// its client instead. Refusals are errors::Refusal values with the kind and
// text the route answers; any other error is a failure the route answers 500
// with its text.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/model/auth_session.h"
#include "internal/model/datetime.h"
#include "internal/model/subscription.h"
#include "internal/model/user.h"
#include "internal/model/workspace.h"
#include "internal/repository/auth_session_repository.h"
#include "internal/repository/subscription_repository.h"
#include "internal/repository/user_repository.h"
#include "internal/repository/workspace_provisioning_repository.h"
#include "internal/repository/workspace_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/password_hash.h"

namespace orbilune::service::workspace::model {
class WorkspaceRuntime;
}

namespace orbilune::service::workspace::access {

class SignInLimits;
class WorkspaceAccess;
class WorkspaceService;

// A sign-up's four fields.
struct SignUpFields {
  std::string name;
  std::string email;
  std::string password;
  std::string workspaceName;
};

// What a sign-up, sign-in or the current session answers. token is empty
// for the current session.
struct AuthResult {
  std::string token;
  orbilune::model::User user;
  orbilune::model::Workspace workspace;
  // Made by the official account service's road, which answers 200 for a
  // sign-up too.
  bool official = false;
};

// The client of the official account service, used only while
// official_auth.enabled is set. Each road answers its route: the session it
// made, an errors::Refusal, or a failure.
class OfficialAccounts {
 public:
  virtual ~OfficialAccounts() = default;
  // The four fields exactly as the request carried them.
  virtual platform::Result<AuthResult> registerWithOfficialAccount(const platform::Context& ctx,
                                                                   const SignUpFields& asReceived) const = 0;
  // The e-mail trimmed and lower-cased, the password as received.
  virtual platform::Result<AuthResult> loginWithOfficialAccount(const platform::Context& ctx,
                                                                const std::string& email,
                                                                const std::string& password) const = 0;
};

// Who is signed in on this server, for the desktop app.
struct DesktopSessionState {
  bool loggedIn = false;
  // Whether local_server is reported: not for a session whose user is gone.
  bool localServer = false;
  std::optional<orbilune::model::User> user;
  std::optional<orbilune::model::DateTime> expiresAt;
  std::optional<orbilune::model::DateTime> detectedAt;  // now, with a signed-in user
  std::optional<orbilune::model::Workspace> workspace;
  std::optional<orbilune::model::Subscription> subscription;
};

// How passwords are hashed and checked: bcrypt, through a runner a test may
// count, at the cost new hashes take.
struct PasswordChecks {
  std::shared_ptr<const platform::BcryptRunner> bcrypt;  // none: libcrypt
  int cost = platform::kBcryptDefaultCost;
};

class AuthService {
 public:
  struct Options {
    std::shared_ptr<repository::UserRepository> users;
    std::shared_ptr<repository::AuthSessionRepository> sessions;
    std::shared_ptr<repository::WorkspaceRepository> workspaces;
    std::shared_ptr<repository::SubscriptionRepository> subscriptions;
    std::shared_ptr<repository::WorkspaceProvisioningRepository> provisioning;
    std::shared_ptr<const WorkspaceAccess> access;
    std::shared_ptr<const WorkspaceService> workspaceRows;
    // official_auth as it was at start-up.
    std::shared_ptr<const workspace::model::WorkspaceRuntime> runtime;
    // The official road; none until its client is wired.
    std::shared_ptr<const OfficialAccounts> official;
    std::shared_ptr<const platform::WallClock> clock;
    PasswordChecks passwords;
    // Refused sign-ins per peer network; none: no limit.
    std::shared_ptr<SignInLimits> limits;
  };
  explicit AuthService(Options options);

  // The account with its first workspace (named "<name> Workspace" when no
  // name is given), then its session. 400 for an empty name or e-mail or a
  // password under 8 bytes; 400 for a password bcrypt could not take whole
  // (over 72 bytes, a NUL), and for an e-mail over 254 bytes, a name over
  // 200 or any of them holding a control character; 409 "email already
  // registered" when the e-mail is taken; any other failure leaves nothing
  // stored. A failing session insert is an error and the account stays.
  platform::Result<AuthResult> Register(const platform::Context& ctx, const SignUpFields& fields) const;

  // A new session for the account; 401 "invalid email or password" for an
  // unknown e-mail, a wrong password or an account without a bcrypt hash.
  // Every refusal costs exactly one bcrypt run, so its time tells nothing.
  // Once peer (the caller's address; an IPv6 one counts by its /64) is past
  // its limits, a Throttled refusal saying when to try again, a right
  // password included, and so is a refusal the full table has no place to
  // count; the official road counts too.
  platform::Result<AuthResult> Login(const platform::Context& ctx, std::string_view email,
                                     const std::string& password, std::string_view peer = {}) const;

  // The signed-in user with their first workspace; having none is an error.
  platform::Result<AuthResult> Me(const platform::Context& ctx, const orbilune::model::User& user) const;

  // The session still valid that changed last, its user, that user's
  // workspace changed last and its subscription. Reads only.
  platform::Result<DesktopSessionState> DesktopSession(const platform::Context& ctx) const;

  // Ends the token's session; nothing for no token, and a failure changes nothing.
  void Logout(const platform::Context& ctx, std::string_view token) const;

 private:
  bool officialEnabled() const;
  const platform::BcryptRunner& bcrypt() const;
  platform::Result<AuthResult> signedIn(const platform::Context& ctx, orbilune::model::User user,
                                        orbilune::model::Workspace workspace) const;

  Options options_;
};

// The e-mail as accounts store and look it up: trimmed, lower-cased.
std::string normalizeEmail(std::string_view email);

}  // namespace orbilune::service::workspace::access
