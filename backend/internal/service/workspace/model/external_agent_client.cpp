/*
 * Sends one request to an external agent over HTTP and reduces the reply to plain text.
 * callExternalAgent first rejects agents that may not be called, then builds the outbound policy,
 * the options and the payload, sends, and sorts the reply by status. Only a status below 300
 * reaches externalAgentResult, which tries the chat reader, then the flat reader, then falls back
 * to the raw body. Neither reader reports an error: none simply means that the next form is tried.
 */
#include "internal/service/workspace/model/external_agent_client.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

#include "pkg/platform/format.h"
#include "pkg/platform/httpclient/client.h"
#include "pkg/platform/httpclient/outbound_policy.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::model {

namespace http = platform::httpclient;
using nlohmann::json;
using platform::Result;

namespace {

// The first choice's content of a chat-completions reply; none when the
// body is not one (no choices, or a member of another JSON type).
std::optional<std::string> chatContent(const json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto choices = j.find("choices");
  if (choices == j.end() || !choices->is_array() || choices->empty()) return std::nullopt;
  std::optional<std::string> first;
  // The loop goes on after the first choice is found, because a later choice of the wrong type
  // makes the whole body count as no chat reply.
  for (const json& choice : *choices) {
    // A null choice counts as a choice with empty content, so [null, {...}] yields "" and not the
    // second choice's text.
    if (choice.is_null()) {
      if (!first) first = "";
      continue;
    }
    if (!choice.is_object()) return std::nullopt;
    std::string content;
    if (const auto message = choice.find("message"); message != choice.end() && !message->is_null()) {
      if (!message->is_object()) return std::nullopt;
      if (const auto c = message->find("content"); c != message->end() && !c->is_null()) {
        if (!c->is_string()) return std::nullopt;
        content = c->get<std::string>();
      }
    }
    if (!first) first = std::move(content);
  }
  return first;
}

// A flat object's "output", else its "result" (each may be empty); none
// when some value is neither text nor null.
std::optional<std::pair<std::string, std::string>> flatOutput(const json& j) {
  // A bare null reads as an object with neither key; both texts stay empty and the caller returns
  // the body "null" unchanged.
  if (j.is_null()) return std::pair<std::string, std::string>{};
  if (!j.is_object()) return std::nullopt;
  std::pair<std::string, std::string> out;
  for (const auto& [key, value] : j.items()) {
    if (value.is_null()) continue;
    // Applies to every key, not just the two that are read: {"output":"ok","n":1} is no flat
    // object and is returned whole.
    if (!value.is_string()) return std::nullopt;
    if (key == "output") out.first = value.get<std::string>();
    if (key == "result") out.second = value.get<std::string>();
  }
  return out;
}

}  // namespace

// Uses ordered_json so that the keys are written in the order they are set here.
std::string openaiPayload(std::string_view request) {
  nlohmann::ordered_json payload;
  payload["model"] = "claude";
  payload["messages"] = nlohmann::ordered_json::array({{{"role", "user"}, {"content", std::string(request)}}});
  payload["temperature"] = 0.7;
  payload["max_tokens"] = 1200;
  // With the replace handler, invalid UTF-8 in the request becomes the replacement character; the
  // default handler would throw.
  return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string externalAgentResult(std::string_view body) {
  const json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) return std::string(body);
  // Tests whether there is content, not whether it is empty: {"choices":[{}]} gives an empty
  // result and goes no further.
  if (auto content = chatContent(j)) return std::string(platform::trimSpace(*content));
  if (auto flat = flatOutput(j)) {
    // Emptiness is tested before trimming, so an "output" of only spaces still wins over "result"
    // and gives an empty text.
    if (!flat->first.empty()) return std::string(platform::trimSpace(flat->first));
    if (!flat->second.empty()) return std::string(platform::trimSpace(flat->second));
  }
  return std::string(body);
}

bool isAllowedAgentHost(const std::vector<std::string>& allowedHosts, std::string_view url) {
  return http::isListedHost(allowedHosts, url);
}

ExternalAgentClient::ExternalAgentClient(Options options) : options_(std::move(options)) {}

Result<std::string> ExternalAgentClient::callExternalAgent(const platform::Context& ctx,
                                                           const orbilune::model::ExternalAgent& agent,
                                                           std::string_view request) const {
  if (agent.Endpoint.empty() || agent.Status == "sandbox") return platform::fail(std::string(kAgentNotCallable));

  // Decided once and used twice below, so that the address exemption and the token go to the same
  // hosts.
  const bool allowed = isAllowedAgentHost(options_.allowedHosts, agent.Endpoint);
  http::OutboundPolicy policy{.resolve = options_.resolve, .allow = options_.allow};
  // An allowed host is the operator's: reached as it resolves, wherever that is.
  if (allowed) policy.trust(agent.Endpoint);
  const http::Options options{.timeout = options_.timeout,
                              .followRedirects = false,
                              .maxBodyBytes = options_.maxBodyBytes,
                              .overLimit = http::OverLimit::Fail,
                              .outbound = std::move(policy)};

  http::Request req{.method = "POST", .url = agent.Endpoint, .body = openaiPayload(request)};
  req.headers.emplace_back("Content-Type", "application/json");
  if (allowed && !options_.token.empty()) req.headers.emplace_back("Authorization", "Bearer " + options_.token);

  auto res = http::Client(options).send(ctx, req);
  if (!res) return platform::fail(res.error());
  // Redirects are not followed, so a 3xx arrives here as the final reply and is turned into a
  // failure of its own.
  if (res->status >= 300 && res->status < 400) {
    return platform::fail(platform::sprintf("external agent answered with a redirect (status %d), not followed",
                                            res->status));
  }
  if (res->status >= 400) {
    return platform::fail(platform::sprintf("external agent returned status %d: %s", res->status, res->body));
  }
  return externalAgentResult(res->body);
}

}  // namespace orbilune::service::workspace::model
