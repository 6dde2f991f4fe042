/*
 * Sends a ChatRequest to a Messages endpoint and turns the answer into a ChatResponse or a run of
 * text callbacks. Chat and ChatStream build the body and headers with the same two helpers and
 * differ in the stream flag and in how the answer is read; the wire helpers do the transport and
 * the decoding. The provider's own members are const and set once by the constructor.
 */
#include "pkg/llm/claude_provider.h"

#include "pkg/llm/messages_wire.h"
#include "pkg/llm/vendor_wire.h"
#include "pkg/platform/format.h"

namespace orbilune::llm {

namespace http = platform::httpclient;
using platform::Result;
using platform::errorf;
using platform::fail;

namespace {

Result<std::string> requestBody(const ChatRequest& req, bool stream) {
  wire::Body body = wire::chatBody(req, wire::SystemMessages::Apart);
  body["max_tokens"] = req.MaxTokens;
  body["temperature"] = req.Temperature;
  if (stream) body["stream"] = true;
  // Only the last system message reaches this member; without one, or when it is empty, the member
  // is left out.
  if (auto system = wire::lastSystemPrompt(req)) body["system"] = *system;
  if (!req.Tools.empty()) body["tools"] = wire::toolsJson(req.Tools);
  // Encoding comes last because the members of Extra replace those set above: an Extra of
  // {"max_tokens": 5} overrides req.MaxTokens.
  return wire::encodeWithExtra(std::move(body), req);
}

wire::Post post(const ClaudeProvider& p, std::string body) {
  return {wire::messagesEndpoint(p.BaseURL()),
          {{"Content-Type", "application/json"}, {"x-api-key", p.APIKey()}, {"anthropic-version", "2023-06-01"}},
          std::move(body)};
}

// A plain, case-sensitive substring search over the whole body; it is asked only after a status
// other than 200.
bool looksLikeAuthFailure(std::string_view body) {
  return body.find("401") != std::string_view::npos || body.find("unauthorized") != std::string_view::npos;
}

}  // namespace

ClaudeProvider::ClaudeProvider(std::string baseURL, std::string apiKey, std::optional<http::OutboundPolicy> outbound)
    : baseURL_(std::move(baseURL)),
      apiKey_(std::move(apiKey)),
      http_(wire::vendorClient(std::move(outbound), wire::sharedVendorClient())) {}

Result<ChatResponse> ClaudeProvider::Chat(const platform::Context& ctx, const ChatRequest& req) const {
  auto body = requestBody(req, false);
  if (!body) return fail(body.error());
  auto res = wire::send(ctx, *http_, post(*this, std::move(*body)));
  if (!res) return fail(res.error());
  if (res->status != 200) {
    // The body decides, not the status: gateways answer 403 or 500 for a bad key.
    if (looksLikeAuthFailure(res->body)) {
      return fail(errorf(
          "API authentication failed (status %d): %s\n\nPlease check your Claude API key is valid and not expired.",
          res->status, wire::quotedBody(res->body)));
    }
    // Reached by every other status but 200, so a 201 or 204 is a failure too.
    return fail(wire::unexpectedStatus(*res));
  }
  return wire::readMessagesReply(res->body, "llm.ClaudeResponse");
}

Result<void> ClaudeProvider::ChatStream(const platform::Context& ctx, const ChatRequest& req,
                                        const StreamCallback& callback) const {
  auto body = requestBody(req, true);
  if (!body) return fail(body.error());
  // The stream is read to its end; "event:" lines carry no event.
  return wire::streamDeltaTexts(ctx, *http_, post(*this, std::move(*body)), wire::DataPrefix::Optional,
                                wire::TextDeltas::Any, callback);
}

std::shared_ptr<ClaudeProvider> NewClaudeProvider(std::string baseURL, std::string apiKey,
                                                  std::optional<http::OutboundPolicy> outbound) {
  return std::make_shared<ClaudeProvider>(std::move(baseURL), std::move(apiKey), std::move(outbound));
}

}  // namespace orbilune::llm
