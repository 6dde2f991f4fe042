#pragma once
// The call of an external agent: a service order's request sent to the
// agent's endpoint as a chat-completions style request, and its reply read
// back in one of three forms.
//
// The endpoint is text any member of the workspace sets, so the call goes
// out under the outbound policy (pkg/platform/httpclient/outbound_policy.h):
// http or https to a public address only, the connection pinned to the
// address that was checked, no redirects, a time limit and a cap on the
// reply. Hosts the operator lists (external_agents.allowed_hosts) are
// reached whatever their address, and only they are sent the operator's
// token: any member could otherwise point an agent at a host of their own
// and collect it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/external_agent.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::service::workspace::model {

// The variable that holds the token sent to allowed agents; it wins over
// external_agents.token.
inline constexpr std::string_view kExternalAgentTokenVariable = "ORBILUNE_EXTERNAL_AGENT_TOKEN";

// The failure of an agent that may not be called; nothing is sent.
inline constexpr std::string_view kAgentNotCallable = "agent endpoint not configured or agent is in sandbox mode";

// The request body sent to an agent: model "claude", the request as the one
// user message, temperature 0.7 and 1200 tokens.
std::string openaiPayload(std::string_view request);

// The result of a reply body, in this order: a chat-completions reply's
// first content, trimmed; a flat object of texts' non-empty "output", else
// its non-empty "result", trimmed; else the body as received.
std::string externalAgentResult(std::string_view body);

// Whether the URL's host is one of allowedHosts (isListedHost): a host name
// or address literal, compared without case, on any port or on the one an
// entry names; http and https only.
bool isAllowedAgentHost(const std::vector<std::string>& allowedHosts, std::string_view url);

class ExternalAgentClient {
 public:
  struct Options {
    std::vector<std::string> allowedHosts;
    // Sent as "Bearer <token>" to allowed hosts only; empty: no
    // Authorization header at all.
    std::string token;
    // The whole call, connection to last byte.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // A longer reply fails the call.
    std::size_t maxBodyBytes = std::size_t{1} << 20;
    // For hosts that are not allowed: every address of a host name (default:
    // the system's resolver) and whether an address may be connected to
    // (default: public addresses only). Tests hand in their own.
    std::function<platform::Result<std::vector<std::string>>(std::string_view host)> resolve;
    std::function<bool(std::string_view ip, uint16_t port)> allow;
  };

  explicit ExternalAgentClient(Options options);

  // The agent's result for the request, or why the call failed: the agent
  // may not be called, its endpoint is refused, the transport failed, the
  // reply was too long, a redirect (never followed) or a status of 400 and
  // above ("external agent returned status %d: %s"). Ends with ctx.
  platform::Result<std::string> callExternalAgent(const platform::Context& ctx,
                                                  const orbilune::model::ExternalAgent& agent,
                                                  std::string_view request) const;

 private:
  Options options_;
};

}  // namespace orbilune::service::workspace::model
