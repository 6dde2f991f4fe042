/*
 * Talks to the official account service over HTTP and turns its JSON into records.
 * decodeOfficialAuthResponse reads the reply to a sign-in, accepting its fields at the top level
 * or under data, and enrichOfficialAccount then uses a token to fetch separate user, subscription
 * and gateway documents. Requests go through send, which gives each one only the time left on the
 * caller's Road. The readInto overloads touch just the fields present, so a sparse document can
 * leave earlier values standing.
 */
#include "internal/service/workspace/access/official_client.h"

#include <algorithm>

#include "pkg/platform/format.h"
#include "pkg/platform/host.h"
#include "pkg/platform/httpclient/client.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::access {

using nlohmann::json;
using platform::Context;
using platform::Result;
namespace pjson = platform::json;

namespace {

// Null passes as well as an object. The readers then return success without touching the record,
// so "user": null means the same as no user at all.
Result<void> expectObject(const json& j, std::string_view what) {
  if (j.is_null() || j.is_object()) return {};
  return platform::fail(platform::sprintf("json: cannot unmarshal %s into %s", pjson::typeName(j), what));
}

// Each reader fills only the members the object holds, as a decoder over
// an existing record does.
Result<void> readInto(const json& j, OfficialAuthUser& u) {
  if (auto r = expectObject(j, "official account"); !r || !j.is_object()) return r;
  for (auto [key, out] : {std::pair{"id", &u.id}, {"name", &u.name}, {"email", &u.email}}) {
    if (auto r = pjson::readField(j, key, *out); !r) return r;
  }
  return {};
}

Result<void> readInto(const json& j, OfficialAuthSubscription& s) {
  if (auto r = expectObject(j, "official subscription"); !r || !j.is_object()) return r;
  for (auto [key, out] : {std::pair{"plan", &s.plan}, {"status", &s.status}, {"billing_cycle", &s.billingCycle}}) {
    if (auto r = pjson::readField(j, key, *out); !r) return r;
  }
  for (auto [key, out] : {std::pair{"content_plan_limit", &s.contentPlanLimit},
                          {"ai_execution_limit", &s.aiExecutionLimit},
                          {"lead_limit", &s.leadLimit}}) {
    if (auto r = pjson::readField(j, key, *out); !r) return r;
  }
  return {};
}

Result<void> readInto(const json& j, OfficialModelGateway& g) {
  if (auto r = expectObject(j, "official model gateway"); !r || !j.is_object()) return r;
  for (auto [key, out] : {std::pair{"provider", &g.provider},
                          {"base_url", &g.baseURL},
                          {"api_key", &g.apiKey},
                          {"default_model", &g.defaultModel},
                          {"available_models", &g.availableModels},
                          {"routing_mode", &g.routingMode},
                          {"status", &g.status}}) {
    if (auto r = pjson::readField(j, key, *out); !r) return r;
  }
  return {};
}

template <typename Record>
Result<void> readMember(const json& obj, std::string_view key, Record& into) {
  const json* v = pjson::findKey(obj, key);
  if (!v) return {};
  return readInto(*v, into);
}

// Stops at the first field of a wrong type and keeps what it had read until then, so callers pass
// a fresh record or a copy and drop it on failure.
Result<void> readInto(const json& j, OfficialAuthResponse& a) {
  if (auto r = expectObject(j, "official auth reply"); !r || !j.is_object()) return r;
  for (auto [key, out] : {std::pair{"token", &a.token},
                          {"access_token", &a.accessToken},
                          {"api_key", &a.apiKey},
                          {"workspace_id", &a.workspaceID},
                          {"workspace_name", &a.workspaceName}}) {
    if (auto r = pjson::readField(j, key, *out); !r) return r;
  }
  if (auto r = readMember(j, "user", a.user); !r) return r;
  if (auto r = readMember(j, "subscription", a.subscription); !r) return r;
  return readMember(j, "model_gateway", a.modelGateway);
}

Result<json> parseJson(std::string_view body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) return platform::fail(pjson::syntaxError(body));
  return j;
}

bool carriesSomething(const OfficialAuthResponse& r) {
  return !r.token.empty() || !r.accessToken.empty() || !r.apiKey.empty() || !r.user.email.empty() ||
         !r.modelGateway.apiKey.empty();
}

std::string withoutTrailingSlashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return std::string(s);
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

// A data object that reads without error and carries a credential or a user email replaces the
// outer reply entirely: {"token":"a","data":{"token":"b"}} gives "b" and none of the outer fields.
// Otherwise the outer reply stays and only a few members of data are laid over it.
Result<OfficialAuthResponse> decodeOfficialAuthResponse(std::string_view body) {
  auto parsed = parseJson(body);
  if (!parsed) return platform::fail(parsed.error());
  OfficialAuthResponse out;
  if (auto r = readInto(*parsed, out); !r) return platform::fail(r.error());
  if (!parsed->is_object()) return out;
  const auto data = parsed->find("data");
  if (data == parsed->end() || data->is_null()) return out;

  OfficialAuthResponse inner;
  if (readInto(*data, inner) && carriesSomething(inner)) return inner;
  if (!data->is_object()) return out;
  // Only the credentials and the gateway are taken from a thin `data`;
  // a member of the wrong type here is skipped.
  if (data->contains("token")) (void)pjson::readField(*data, "token", out.token);
  // access_token is read into token first and then copied, so it overrides a token already set and
  // both names hold one value. For example, data {"access_token":"t","user":5} fails as a whole
  // because of user, yet ends with "t" in both.
  if (data->contains("access_token")) {
    if (pjson::readField(*data, "access_token", out.token)) out.accessToken = out.token;
  }
  if (data->contains("api_key")) (void)pjson::readField(*data, "api_key", out.apiKey);
  if (const auto gw = data->find("model_gateway"); gw != data->end()) {
    // Read into a copy of the outer gateway: absent fields keep the outer values, and a wrong type
    // midway discards the copy.
    OfficialModelGateway merged = out.modelGateway;
    if (readInto(*gw, merged)) out.modelGateway = std::move(merged);
  }
  return out;
}

// A body that is no JSON object is returned as it is, trimmed. In an object the first key with
// non-blank content wins: {"message":"","error":{"code":7}} gives the text of the error object. An
// empty result means nothing usable was found, and callService then words its own message.
std::string extractOfficialError(std::string_view body) {
  const json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::string(platform::trimSpace(body));
  for (const char* key : {"message", "error", "reason", "detail"}) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) continue;
    const std::string text = it->is_string() ? it->get<std::string>() : pjson::dumpJson(*it);
    const std::string_view trimmed = platform::trimSpace(text);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return {};
}

// verify_url wins when set. Otherwise the login URL loses its /auth/login ending, so one ending in
// /api/auth/login gives a base ending in /api; without that ending it is used whole.
std::string officialBaseURL(const config::OfficialAuthConfig& cfg) {
  std::string base = withoutTrailingSlashes(platform::trimSpace(cfg.verify_url));
  if (!base.empty()) return base;
  std::string_view login = platform::trimSpace(cfg.login_url);
  if (login.ends_with("/auth/login")) login.remove_suffix(std::string_view("/auth/login").size());
  return withoutTrailingSlashes(login);
}

// A value starting with a slash is a path under base, anything else is taken as a full URL. An
// empty base gives no URL even for a full one.
std::string officialAPIKeyURL(const config::OfficialAuthConfig& cfg, const std::string& base) {
  const std::string_view url = platform::trimSpace(cfg.api_key_url);
  if (url.empty() || base.empty()) return {};
  if (url.starts_with('/')) return base + std::string(url);
  return std::string(url);
}

bool officialURLCarriesSecretsSafely(std::string_view url) {
  if (url.starts_with("https://")) return !platform::hostOfHostPort(platform::authorityOfUrl(url)).empty();
  if (url.starts_with("http://")) return platform::isLoopbackHost(platform::authorityOfUrl(url));
  return false;
}

OfficialClient::OfficialClient(Options options) : options_(std::move(options)) {}

// The end is fixed once, on a steady clock, so later requests do not stretch the budget. It reads
// clock_, since the parameter has been moved from.
OfficialClient::Road::Road(std::shared_ptr<const platform::SteadyClock> clock, std::chrono::milliseconds budget)
    : clock_(std::move(clock)), end_(clock_->now() + budget) {}

// Rounds down to whole milliseconds and stops at zero, so less than one millisecond counts as
// nothing left and send refuses.
std::chrono::milliseconds OfficialClient::Road::left() const {
  const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - clock_->now());
  return std::max(rest, std::chrono::milliseconds(0));
}

Result<OfficialClient::Reply> OfficialClient::send(const Context& ctx, const Road& road, std::string method,
                                                   const std::string& url, std::string bearer, std::string body) const {
  const auto left = road.left();
  if (left.count() == 0) {
    return platform::fail(platform::sprintf("no answer within %s", platform::formatDuration(options_.roadTimeout)));
  }
  platform::httpclient::Request req{.method = std::move(method), .url = url, .body = std::move(body)};
  if (!req.body.empty()) req.headers.emplace_back("Content-Type", "application/json");
  if (!bearer.empty()) req.headers.emplace_back("Authorization", "Bearer " + bearer);
  // The timeout is what is left of the road: with 10 s in all and 4 s spent, this request gets 6
  // s. Redirects stay unfollowed so that the password and bearer go only to the URL already
  // checked. A body over the cap is cut, not refused.
  const platform::httpclient::Client client({.timeout = left,
                                             .followRedirects = false,
                                             .maxBodyBytes = kOfficialReplyCap,
                                             .overLimit = platform::httpclient::OverLimit::Truncate});
  auto res = client.send(ctx, req);
  if (!res) return platform::fail(res.error());
  return Reply{.status = res->status, .body = std::move(res->body)};
}

Result<OfficialClient::Reply> OfficialClient::post(const Context& ctx, const Road& road, const std::string& url,
                                                   const std::string& body) const {
  return send(ctx, road, "POST", url, options_.config.api_key, body);
}

Result<std::string> OfficialClient::fetchDocument(const Context& ctx, const Road& road, const std::string& url,
                                                  const std::string& token) const {
  // The service token goes nowhere a password would not.
  if (!officialURLCarriesSecretsSafely(url)) {
    return platform::fail(platform::sprintf("refusing to send credentials to %q", url));
  }
  auto reply = send(ctx, road, "GET", url, token, "");
  if (!reply) return platform::fail(reply.error());
  if (!isSuccess(reply->status)) return platform::fail(platform::sprintf("official api status %d", reply->status));
  return std::move(reply->body);
}

namespace {

// Reads either the document itself or, when present, its data member. The copy next is filled
// first, so a failed fetch or a wrong type leaves into untouched.
template <typename Record>
Result<void> readDocument(const Result<std::string>& body, Record& into) {
  if (!body) return platform::fail(body.error());
  auto parsed = parseJson(*body);
  if (!parsed) return platform::fail(parsed.error());
  const json* source = &*parsed;
  if (parsed->is_object()) {
    if (const auto data = parsed->find("data"); data != parsed->end()) source = &*data;
  }
  Record next = into;
  if (auto r = readInto(*source, next); !r) return r;
  into = std::move(next);
  return {};
}

}  // namespace

Result<void> OfficialClient::fetchOfficialJSON(const Context& ctx, const Road& road, const std::string& url,
                                               const std::string& token, OfficialAuthUser& into) const {
  return readDocument(fetchDocument(ctx, road, url, token), into);
}
Result<void> OfficialClient::fetchOfficialJSON(const Context& ctx, const Road& road, const std::string& url,
                                               const std::string& token, OfficialAuthSubscription& into) const {
  return readDocument(fetchDocument(ctx, road, url, token), into);
}
Result<void> OfficialClient::fetchOfficialJSON(const Context& ctx, const Road& road, const std::string& url,
                                               const std::string& token, OfficialModelGateway& into) const {
  return readDocument(fetchDocument(ctx, road, url, token), into);
}

// Best effort, in fixed order on one road: a failure is dropped and the next document is still
// tried, with whatever time remains. The user is read over the values already in reply.
void OfficialClient::enrichOfficialAccount(const Context& ctx, const Road& road, const std::string& token,
                                           OfficialAuthResponse& reply) const {
  const std::string base = officialBaseURL(options_.config);
  if (base.empty()) return;
  (void)fetchOfficialJSON(ctx, road, base + "/auth/me", token, reply.user);
  // Starts empty, unlike the user, so a document that can be read replaces the subscription whole
  // and its missing fields do not inherit from the sign-in reply.
  OfficialAuthSubscription subscription;
  if (fetchOfficialJSON(ctx, road, base + "/subscriptions/active", token, subscription)) {
    reply.subscription = std::move(subscription);
  }
  if (const std::string keyURL = officialAPIKeyURL(options_.config, base); !keyURL.empty()) {
    OfficialModelGateway gateway;
    // The gateway is replaced whole too, but reply.apiKey stays and serves as the key when the new
    // gateway has none.
    if (fetchOfficialJSON(ctx, road, keyURL, token, gateway)) reply.modelGateway = std::move(gateway);
  }
}

}  // namespace orbilune::service::workspace::access
