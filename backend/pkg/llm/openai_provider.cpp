/*
 * Encodes a chat request as JSON, posts it with a bearer key to a chat-completions endpoint, and
 * reads the answer either whole or event by event. Both calls take their body from openaiBody and
 * their URL and headers from post, so they differ in the stream flag and in how they read. A whole
 * reply is checked strictly, and a checked field of the wrong type fails the call; a stream event
 * without usable text is passed over. The provider's members are const, so concurrent calls
 * reassign nothing they share here.
 */
#include "pkg/llm/openai_provider.h"

#include <optional>

#include "pkg/llm/reply_text.h"
#include "pkg/llm/vendor_wire.h"
#include "pkg/platform/format.h"

namespace orbilune::llm {

namespace http = platform::httpclient;
using platform::Result;
using platform::errorf;
using platform::fail;

namespace {

// Tools are not sent: the protocol's tool format is not the one callers use.
Result<std::string> openaiBody(const ChatRequest& req, bool stream) {
  wire::Body body = wire::chatBody(req, wire::SystemMessages::Listed);
  body["temperature"] = req.Temperature;
  body["max_tokens"] = req.MaxTokens;
  // A plain call leaves the key out instead of sending false.
  if (stream) body["stream"] = true;
  return wire::encodeWithExtra(std::move(body), req);
}

wire::Post post(const OpenAIProvider& p, std::string body) {
  return {p.endpoint(),
          {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + p.APIKey()}},
          std::move(body)};
}

// The reply, or nullopt when its choices list is empty.
Result<std::optional<ChatResponse>> readReply(std::string_view text) {
  auto doc = wire::decodeReply(text, "llm.OpenAIResponse");
  if (!doc) return fail(doc.error());
  auto choices = wire::arrayField(*doc, "choices", "[]llm.openAIChoice");
  if (!choices) return fail(choices.error());
  std::optional<ChatResponse> out;
  if (*choices) {
    // The first object becomes the reply, but the rest are still checked: in [null, A, B] the null
    // is skipped, A is kept, and a wrongly typed finish_reason in B fails the whole reply.
    for (auto& choice : **choices) {
      if (choice.is_null()) continue;
      if (!choice.is_object()) return fail(wire::fieldTypeError(choice, "choices", "llm.openAIChoice"));
      auto message = wire::objectField(choice, "message", "llm.Message");
      if (!message) return fail(message.error());
      std::string content;
      // A choice without a message still counts as a reply, with empty content.
      if (*message) {
        // The role's type is checked and its value dropped; id and total_tokens below are treated
        // the same way.
        if (auto role = wire::stringField(**message, "role"); !role) return fail(role.error());
        auto c = wire::takeStringField(**message, "content");
        if (!c) return fail(c.error());
        content = std::move(*c);
      }
      auto finish = wire::stringField(choice, "finish_reason");
      if (!finish) return fail(finish.error());
      if (!out) {
        out.emplace();
        out->Content = stripThinkBlocks(std::move(content));
        out->FinishReason = std::move(*finish);
      }
    }
  }
  auto usage = wire::objectField(*doc, "usage", "llm.openAIUsage");
  if (!usage) return fail(usage.error());
  // Keeps its default when the reply has no usage object; 10 prompt and 5 completion tokens give
  // {10, 5}.
  TokenUsage tokens;
  if (*usage) {
    auto in = wire::intField(**usage, "prompt_tokens");
    if (!in) return fail(in.error());
    auto completion = wire::intField(**usage, "completion_tokens");
    if (!completion) return fail(completion.error());
    if (auto total = wire::intField(**usage, "total_tokens"); !total) return fail(total.error());
    tokens = {*in, *completion};
  }
  if (auto id = wire::stringField(*doc, "id"); !id) return fail(id.error());
  auto model = wire::stringField(*doc, "model");
  if (!model) return fail(model.error());
  // Model and usage belong to the reply as a whole, so they are filled in after the loop. A list
  // of nulls leaves out empty too.
  if (out) {
    out->Model = std::move(*model);
    out->Usage = tokens;
  }
  return out;
}

}  // namespace

OpenAIProvider::OpenAIProvider(std::string baseURL, std::string apiKey, bool useBaseURLAsEndpoint,
                               std::optional<http::OutboundPolicy> outbound)
    : baseURL_(std::move(baseURL)),
      apiKey_(std::move(apiKey)),
      useBaseURLAsEndpoint_(useBaseURLAsEndpoint),
      http_(wire::vendorClient(std::move(outbound), wire::sharedVendorClient())) {}

std::string OpenAIProvider::endpoint() const {
  if (useBaseURLAsEndpoint_) return baseURL_;
  // People paste OpenAI-compatible bases with the version path
  // ("https://api.openai.com/v1"); that one gets only the rest, so the
  // version is not doubled.
  std::string_view base = baseURL_;
  // With the slash cut, "host/v1/" passes the "/v1" test and gives "host/v1/chat/completions"; a
  // plain "host" falls through and gets the version as well.
  if (base.ends_with('/')) base.remove_suffix(1);
  if (base.ends_with("/v1")) return std::string(base) + "/chat/completions";
  return baseURL_ + "/v1/chat/completions";
}

Result<ChatResponse> OpenAIProvider::Chat(const platform::Context& ctx, const ChatRequest& req) const {
  auto body = openaiBody(req, false);
  if (!body) return fail(body.error());
  auto res = wire::send(ctx, *http_, post(*this, std::move(*body)));
  if (!res) return fail(res.error());
  // Any other status, even another 2xx, fails before the body is parsed as a reply.
  if (res->status != 200) return fail(wire::unexpectedStatus(*res));
  auto reply = readReply(res->body);
  // Two layers: the outer error means the reply could not be read, the empty inner value that it
  // was read but held no choice.
  if (!reply) return fail(errorf("failed to decode response: %w", reply.error()));
  if (!*reply) return fail("no choices returned");
  return std::move(**reply);
}

Result<void> OpenAIProvider::ChatStream(const platform::Context& ctx, const ChatRequest& req,
                                        const StreamCallback& callback) const {
  auto body = openaiBody(req, true);
  if (!body) return fail(body.error());
  // Events after the end marker are still read: some vendors send usage there.
  const auto onEvent = [&](const wire::Doc& event) {
    const auto* choices = wire::anyField(event, "choices");
    // An event with an empty choices list, as one carrying just usage may have, is no error.
    // Further choices are ignored, so the callback gets the text of one reply.
    if (!choices || !choices->is_array() || choices->empty()) return;
    const auto& choice = choices->front();
    if (!choice.is_object()) return;
    const auto* delta = wire::anyField(choice, "delta");
    if (!delta || !delta->is_object()) return;
    const auto content = wire::stringField(*delta, "content");
    // The view points into this event's content, so a callback that keeps the text must copy it.
    if (content && !content->empty()) callback(*content);
  };
  // onEvent holds references into this frame, which is sound because the call returns when the
  // stream has ended or failed.
  return wire::streamEvents(ctx, *http_, post(*this, std::move(*body)), wire::DataPrefix::Optional, onEvent);
}

std::shared_ptr<OpenAIProvider> NewOpenAIProvider(std::string baseURL, std::string apiKey,
                                                  std::optional<http::OutboundPolicy> outbound) {
  return std::make_shared<OpenAIProvider>(std::move(baseURL), std::move(apiKey), false, std::move(outbound));
}

std::shared_ptr<OpenAIProvider> NewOpenAIEndpointProvider(std::string endpoint, std::string apiKey,
                                                          std::optional<http::OutboundPolicy> outbound) {
  return std::make_shared<OpenAIProvider>(std::move(endpoint), std::move(apiKey), true, std::move(outbound));
}

}  // namespace orbilune::llm
