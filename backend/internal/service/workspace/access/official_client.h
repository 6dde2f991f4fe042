#pragma once
// The client of the official account service: its reply records, the
// decoders of its replies, and the requests (sign-up, sign-in and the three
// documents that fill gaps in a reply). One road shares one deadline; no
// redirect is ever followed, since the password rides in the body and the
// credentials in the headers. Nothing here logs a request or a reply.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/config/config.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/steady_clock.h"

namespace orbilune::service::workspace::access {

struct OfficialAuthUser {
  std::string id;
  std::string name;
  std::string email;
};

struct OfficialAuthSubscription {
  std::string plan;
  std::string status;
  std::string billingCycle;
  int64_t contentPlanLimit = 0;
  int64_t aiExecutionLimit = 0;
  int64_t leadLimit = 0;
};

struct OfficialModelGateway {
  std::string provider;
  std::string baseURL;
  std::string apiKey;
  std::string defaultModel;
  std::string availableModels;
  std::string routingMode;
  std::string status;
};

struct OfficialAuthResponse {
  std::string token;
  std::string accessToken;
  std::string apiKey;
  OfficialAuthUser user;
  std::string workspaceID;
  std::string workspaceName;
  OfficialAuthSubscription subscription;
  OfficialModelGateway modelGateway;
};

// Replies are read up to this many bytes; the rest is not read.
inline constexpr std::size_t kOfficialReplyCap = 1 << 20;

// A reply, bare or under `data`: the inner record whole when it carries a
// token, a key or an e-mail, else the outer one with the tokens, key and
// gateway members `data` holds read over it. Fails on text that is not
// JSON or a member of the wrong type in the outer record.
platform::Result<OfficialAuthResponse> decodeOfficialAuthResponse(std::string_view body);

// The service's error text: a non-object reply trimmed, else the first
// non-blank of message, error, reason, detail (a non-text member as compact
// JSON); empty when there is none.
std::string extractOfficialError(std::string_view body);

// Where the account documents live: verify_url, else login_url without a
// final "/auth/login"; trailing slashes dropped. Empty: nothing is fetched.
std::string officialBaseURL(const config::OfficialAuthConfig& cfg);
// The gateway key document: api_key_url as written, or below the base when
// it begins with "/"; empty when there is none to fetch.
std::string officialAPIKeyURL(const config::OfficialAuthConfig& cfg, const std::string& base);

// Whether a configured address may carry credentials: https, or http to a
// loopback host only.
bool officialURLCarriesSecretsSafely(std::string_view url);

class OfficialClient {
 public:
  struct Options {
    config::OfficialAuthConfig config;
    // The whole road (the sign-in and its documents) ends by then.
    std::chrono::milliseconds roadTimeout{25000};
    // The Env's steady clock: the road's deadline runs on it.
    std::shared_ptr<const platform::SteadyClock> steady;
  };
  explicit OfficialClient(Options options);

  const config::OfficialAuthConfig& config() const { return options_.config; }

  struct Reply {
    int status = 0;
    std::string body;
  };
  // One road's clock: every request of a sign-up or sign-in shares it.
  class Road {
   public:
    Road(std::shared_ptr<const platform::SteadyClock> clock, std::chrono::milliseconds budget);
    // What is left; zero once the road is over.
    std::chrono::milliseconds left() const;

   private:
    std::shared_ptr<const platform::SteadyClock> clock_;
    platform::Clock::time_point end_;
  };

  // POST of a JSON body (keys sorted) to url, with the configured api_key
  // as Bearer credential when set. The error is the transport's failure.
  platform::Result<Reply> post(const platform::Context& ctx, const Road& road, const std::string& url,
                               const std::string& body) const;

  // Fills the reply's user, subscription and gateway from the service's
  // documents; a document that fails leaves what the reply held.
  void enrichOfficialAccount(const platform::Context& ctx, const Road& road, const std::string& token,
                             OfficialAuthResponse& reply) const;

  // A document read into `into`: from its `data` member when it is an
  // object holding one. Status outside 2xx, text that is not JSON or a
  // member of the wrong type fail, and leave `into` unchanged.
  platform::Result<void> fetchOfficialJSON(const platform::Context& ctx, const Road& road, const std::string& url,
                                           const std::string& token, OfficialAuthUser& into) const;
  platform::Result<void> fetchOfficialJSON(const platform::Context& ctx, const Road& road, const std::string& url,
                                           const std::string& token, OfficialAuthSubscription& into) const;
  platform::Result<void> fetchOfficialJSON(const platform::Context& ctx, const Road& road, const std::string& url,
                                           const std::string& token, OfficialModelGateway& into) const;

  Road startRoad() const { return Road(options_.steady, options_.roadTimeout); }

 private:
  platform::Result<Reply> send(const platform::Context& ctx, const Road& road, std::string method,
                               const std::string& url, std::string bearer, std::string body) const;
  platform::Result<std::string> fetchDocument(const platform::Context& ctx, const Road& road, const std::string& url,
                                              const std::string& token) const;

  Options options_;
};

}  // namespace orbilune::service::workspace::access
