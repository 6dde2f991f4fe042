/*
 * Talks to a Messages-style endpoint with bearer authentication, in one piece or streamed. Chat
 * runs chatOnce in a loop and decides from the error alone whether another attempt is worth it, so
 * chatOnce has to mark a refusal whose shortened text would hide the reason. Both paths share the
 * body builder and the header helper. Waiting and console output go through the runtime, which
 * must therefore hold both functions.
 */
#include "pkg/llm/minimax_provider.h"

#include <array>
#include <cstdio>

#include "pkg/llm/messages_wire.h"
#include "pkg/llm/reply_text.h"
#include "pkg/llm/vendor_wire.h"
#include "pkg/platform/format.h"

namespace orbilune::llm {

namespace http = platform::httpclient;
using platform::Result;
using platform::errorf;
using platform::fail;

namespace {

constexpr std::array<std::string_view, 5> kRetryWords = {
    "timeout", "connection refused", "connection reset", "wsarecv", "i/o timeout",
};

// Every MiniMax provider of the process without a policy shares it, and
// with it the connections.
const std::shared_ptr<const http::Client>& miniMaxClient() {
  // Allocated once and never deleted, so the shared pointer is not destroyed at process exit while
  // other code may still use it. Initialising a local static is thread-safe, so first calls may
  // race.
  static const auto* client = new std::shared_ptr<const http::Client>(
      std::make_shared<const http::Client>(wire::vendorOptions(std::nullopt, kMiniMaxTimeout)));
  return *client;
}

// A refusal whose whole body holds a retry word: its error text quotes only
// the start of the body, which may not.
struct RetryWordInBody {};

Result<std::string> minimaxBody(const ChatRequest& req, bool stream) {
  wire::Body body = wire::chatBody(req, wire::SystemMessages::Apart, wire::MessageContent::TextBlock);
  body["max_tokens"] = req.MaxTokens;
  if (auto system = wire::lastSystemPrompt(req)) body["system"] = *system;
  // A temperature goes out only for a whole reply and only above zero; a request with 0 leaves the
  // member out.
  if (!stream && req.Temperature > 0) body["temperature"] = req.Temperature;
  if (stream) body["stream"] = true;
  if (!req.Tools.empty()) body["tools"] = wire::toolsJson(req.Tools);
  // Extra belongs to the OpenAI-style and Claude bodies only.
  return wire::encodeRequest(body);
}

wire::Post post(const MiniMaxProvider& p, std::string body) {
  return {wire::messagesEndpoint(p.BaseURL()),
          {{"Content-Type", "application/json"},
           {"anthropic-version", "2023-06-01"},
           {"Authorization", "Bearer " + p.APIKey()}},
          std::move(body)};
}

bool hasRetryWord(std::string_view text) {
  for (const auto word : kRetryWords) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

bool worthRetrying(const platform::Error& err) {
  // The marker speaks for a refusal whose quoted text may lack the word; the message covers the
  // errors that carry no marker.
  return platform::as<RetryWordInBody>(err) != nullptr || hasRetryWord(err.message());
}

// Picks the wording of a refusal only; it has no part in whether the call is retried.
bool minimaxAuthFailure(std::string_view body) {
  for (const std::string_view word : {"401", "unauthorized", "invalid"}) {
    if (body.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// The count for the progress line: the comparison adds 1 or 0, so a system, a user and an
// assistant message give 2.
std::size_t countNonSystem(const ChatRequest& req) {
  std::size_t n = 0;
  for (const auto& m : req.Messages) n += m.Role != "system";
  return n;
}

}  // namespace

MiniMaxRuntime MiniMaxRuntime::process() {
  MiniMaxRuntime r;
  r.print = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed at once, so that a line shows before the pause or the call that follows it.
    std::fflush(stdout);
  };
  r.wait = [](const platform::Context& ctx, std::chrono::nanoseconds pause) { return ctx.waitFor(pause); };
  return r;
}

MiniMaxProvider::MiniMaxProvider(std::string baseURL, std::string apiKey, MiniMaxRuntime runtime,
                                 std::optional<http::OutboundPolicy> outbound)
    : baseURL_(std::move(baseURL)),
      apiKey_(std::move(apiKey)),
      runtime_(std::move(runtime)),
      http_(wire::vendorClient(std::move(outbound), miniMaxClient(), kMiniMaxTimeout)) {}

Result<ChatResponse> MiniMaxProvider::Chat(const platform::Context& ctx, const ChatRequest& req) const {
  for (int attempt = 1;; ++attempt) {
    auto reply = chatOnce(ctx, req);
    // The order matters: error() is read only once the reply is known to have failed, and the last
    // attempt returns its own error without a pause.
    if (reply || attempt == kMiniMaxAttempts || !worthRetrying(reply.error())) return reply;
    // Doubles with each attempt: 1 << 1 is 2 seconds after the first, 1 << 2 is 4 after the
    // second, and the third has returned above.
    const std::chrono::nanoseconds pause = std::chrono::seconds(1 << attempt);
    runtime_.print(platform::sprintf("[MiniMax] Attempt %d failed: %v. Retrying in %v...\n", attempt,
                                     reply.error(), pause));
    // err() is dereferenced, so wait may return true only when ctx has ended; the caller then gets
    // the context's error, not the last attempt's.
    if (runtime_.wait(ctx, pause)) return fail(*ctx.err());
  }
}

Result<ChatResponse> MiniMaxProvider::chatOnce(const platform::Context& ctx, const ChatRequest& req) const {
  auto body = minimaxBody(req, false);
  if (!body) return fail(body.error());
  runtime_.print(platform::sprintf("[MiniMax] Request: model=%s, msgCount=%d, temp=%f, maxTokens=%d, tools=%d\n",
                                   req.Model, countNonSystem(req), req.Temperature, req.MaxTokens,
                                   req.Tools.size()));
  auto res = wire::send(ctx, *http_, post(*this, std::move(*body)));
  if (!res) return fail(res.error());
  if (res->status != 200) {
    // Both checks read the whole body; the text quotes only its start.
    platform::Error refusal =
        minimaxAuthFailure(res->body)
            ? errorf(
                  "API authentication failed (status %d): %s\n\nPlease check:\n1. Your API key in config.yaml is "
                  "valid and not a placeholder\n2. The API key has not expired or been revoked\n3. Your account "
                  "has sufficient quota",
                  res->status, wire::quotedBody(res->body))
            : wire::unexpectedStatus(*res);
    // Retyping keeps the message and adds the marker that worthRetrying looks for. An
    // authentication refusal can get it too, if its body also holds a word such as "timeout".
    if (hasRetryWord(res->body)) refusal = platform::Error::typed(RetryWordInBody{}, refusal.message());
    return fail(std::move(refusal));
  }
  auto reply = wire::readMessagesReply(res->body, "llm.MiniMaxResponse");
  // A decoding failure leaves here uncleaned, and Chat repeats it only if its message holds a
  // retry word.
  if (!reply) return reply;
  reply->Content = cleanReasoningText(std::move(reply->Content));
  return reply;
}

Result<void> MiniMaxProvider::ChatStream(const platform::Context& ctx, const ChatRequest& req,
                                         const StreamCallback& callback) const {
  auto body = minimaxBody(req, true);
  if (!body) return fail(body.error());
  return wire::streamDeltaTexts(ctx, *http_, post(*this, std::move(*body)), wire::DataPrefix::Required,
                                wire::TextDeltas::TextDeltaOnly, callback);
}

std::shared_ptr<MiniMaxProvider> NewMiniMaxProvider(std::string baseURL, std::string apiKey,
                                                    std::optional<http::OutboundPolicy> outbound) {
  return std::make_shared<MiniMaxProvider>(std::move(baseURL), std::move(apiKey), MiniMaxRuntime::process(),
                                           std::move(outbound));
}

}  // namespace orbilune::llm
