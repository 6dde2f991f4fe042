/*
 * Builds the endpoint and system prompt of a Messages call and reads its answer, whole or
 * streamed. The two readers treat bad data differently: a whole reply fails on the first field of
 * the wrong type, while a stream event that does not fit yields no text and the stream goes on.
 * Neither keeps state between calls.
 */
#include "pkg/llm/messages_wire.h"

#include "pkg/platform/format.h"

namespace orbilune::llm::wire {

using platform::Result;
using platform::fail;

std::string messagesEndpoint(const std::string& baseURL) {
  constexpr std::string_view kPath = "/v1/messages";
  if (baseURL.ends_with(kPath)) return baseURL;
  // A base that already names the version gets only the rest.
  std::string_view base = baseURL;
  if (base.ends_with('/')) base.remove_suffix(1);
  if (base.ends_with("/v1")) return std::string(base) + "/messages";
  return baseURL + std::string(kPath);
}

std::optional<std::string> lastSystemPrompt(const ChatRequest& req) {
  const Message* last = nullptr;
  for (const auto& m : req.Messages) {
    if (m.Role == "system") last = &m;
  }
  // The last system message decides even when it is empty; an earlier one with text is not used in
  // its place.
  if (!last || last->Content.empty()) return std::nullopt;
  return last->Content;
}

namespace {

// The text of a streamed "content_block_delta" event; empty for any other.
std::string deltaText(const Doc& event, TextDeltas which) {
  const auto type = stringField(event, "type");
  if (!type || *type != "content_block_delta") return {};
  const Doc* delta = anyField(event, "delta");
  if (!delta || !delta->is_object()) return {};
  // Under Any the delta's own type is not looked at, so a delta without a type still counts if it
  // has a text.
  if (which == TextDeltas::TextDeltaOnly) {
    const auto deltaType = stringField(*delta, "type");
    if (!deltaType || *deltaType != "text_delta") return {};
  }
  auto text = stringField(*delta, "text");
  return text ? std::move(*text) : std::string();
}

Result<ChatResponse> readReply(std::string_view body, std::string_view typeName) {
  auto doc = decodeReply(body, typeName);
  if (!doc) return fail(doc.error());
  ChatResponse out;
  auto blocks = arrayField(*doc, "content", "[]llm.contentBlock");
  if (!blocks) return fail(blocks.error());
  // Without a content array the reply is still good, with empty Content and no tool calls.
  if (*blocks) {
    for (auto& block : **blocks) {
      if (block.is_null()) continue;
      if (!block.is_object()) return fail(fieldTypeError(block, "content", "llm.contentBlock"));
      // The fields are checked before the block's type is looked at, so a name of the wrong type
      // fails the reply even in a block that would be skipped.
      auto type = stringField(block, "type");
      if (!type) return fail(type.error());
      auto text = takeStringField(block, "text");
      if (!text) return fail(text.error());
      auto id = stringField(block, "id");
      if (!id) return fail(id.error());
      auto name = stringField(block, "name");
      if (!name) return fail(name.error());
      if (*type == "text") {
        // One block is the usual reply: its text is kept, not copied.
        if (out.Content.empty()) {
          out.Content = std::move(*text);
        } else {
          out.Content += *text;
        }
      } else if (*type == "tool_use" && !name->empty()) {
        out.ToolCalls.push_back(toolCallFromBlock(*id, *name, anyField(block, "input")));
      }
    }
  }
  auto usage = objectField(*doc, "usage", "llm.messagesUsage");
  if (!usage) return fail(usage.error());
  // Without a usage object both token counts stay at 0.
  if (*usage) {
    auto in = intField(**usage, "input_tokens");
    if (!in) return fail(in.error());
    auto outTokens = intField(**usage, "output_tokens");
    if (!outTokens) return fail(outTokens.error());
    out.Usage = {*in, *outTokens};
  }
  auto stop = stringField(*doc, "stop_reason");
  if (!stop) return fail(stop.error());
  auto model = stringField(*doc, "model");
  if (!model) return fail(model.error());
  out.Model = std::move(*model);
  out.FinishReason = *stop;
  out.StopReason = std::move(*stop);
  return out;
}

}  // namespace

Result<void> streamDeltaTexts(const platform::Context& ctx, const platform::httpclient::Client& client,
                              const Post& post, DataPrefix prefix, TextDeltas which, const StreamCallback& callback) {
  return streamEvents(ctx, client, post, prefix, [&](const Doc& event) {
    if (const std::string text = deltaText(event, which); !text.empty()) callback(text);
  });
}

Result<ChatResponse> readMessagesReply(std::string_view body, std::string_view typeName) {
  auto reply = readReply(body, typeName);
  if (!reply) return fail(platform::errorf("failed to decode response: %w", reply.error()));
  return reply;
}

}  // namespace orbilune::llm::wire
