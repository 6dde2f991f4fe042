#pragma once
// What the vendor clients share: JSON request bodies, lenient reading of
// replies into records, the POST and the line-by-line read of a streamed
// body. Pulls in nlohmann/json: include only from the clients' .cpp files.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/llm/chat.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/httpclient/client.h"

namespace orbilune::llm::wire {

using Body = nlohmann::ordered_json;
using Doc = nlohmann::json;

// Copies the members of extra into body, replacing those of the same name,
// when extra is a JSON object; anything else is ignored.
void mergeExtra(Body& body, std::string_view extra);

// Where a chat body puts the system messages: in the list with the others
// (the OpenAI-style body), or apart (the Messages APIs, as "system").
enum class SystemMessages { Listed, Apart };
// A listed message's content: its text, or one text block holding it.
enum class MessageContent { Text, TextBlock };

// A chat request body begun: "model", then "messages", each message's role
// and content. The client adds its own members after these.
Body chatBody(const ChatRequest& req, SystemMessages system, MessageContent content = MessageContent::Text);
// The text of a chat body with the request's Extra merged over it.
platform::Result<std::string> encodeWithExtra(Body body, const ChatRequest& req);

// The tools as the Messages API wants them: name, description, input_schema.
Body toolsJson(const std::vector<ToolDefinition>& tools);

// The body text, or the encoder's refusal (a NaN or an infinity anywhere).
platform::Result<std::string> encode(const Body& body);
// A client's request body: encode's refusal as "failed to marshal request: %w".
platform::Result<std::string> encodeRequest(const Body& body);

// Compact JSON of a decoded value: keys sorted, every number as a double.
std::string compactJson(const Doc* value);

// The first JSON value of a reply body, as a streaming decoder reads it
// (what follows that value is not looked at). typeName names the record in
// the error when the value is not an object. The body is read where it
// lies (copied only to replace invalid bytes; reply_json.h), so a reply
// near the cap is held twice at most: its body and its text.
platform::Result<Doc> decodeReply(std::string_view body, std::string_view typeName);

// Struct fields: keys matched exactly, else without regard to ASCII
// case; missing or null gives the zero value; a wrong JSON type fails.
platform::Result<std::string> stringField(const Doc& obj, std::string_view key);
platform::Result<std::int64_t> intField(const Doc& obj, std::string_view key);
// nullptr when missing or null.
platform::Result<const Doc*> arrayField(const Doc& obj, std::string_view key, std::string_view goType);
platform::Result<const Doc*> objectField(const Doc& obj, std::string_view key, std::string_view goType);
// The same within a document that may give its texts away (takeStringField).
platform::Result<Doc*> arrayField(Doc& obj, std::string_view key, std::string_view goType);
platform::Result<Doc*> objectField(Doc& obj, std::string_view key, std::string_view goType);
// stringField, the text moved out of obj: a reply's long text is not copied.
platform::Result<std::string> takeStringField(Doc& obj, std::string_view key);
// "json: cannot unmarshal <type> into Go struct field <key> of type <goType>".
platform::Error fieldTypeError(const Doc& value, std::string_view key, std::string_view goType);
// The member itself, of any type, or nullptr when missing.
const Doc* anyField(const Doc& obj, std::string_view key);

// The tool call of a "tool_use" content block with a non-empty name.
ToolCall toolCallFromBlock(const std::string& id, const std::string& name, const Doc* input);

// What every vendor client sends with: replies capped at
// kMaxModelReplyBytes; with a policy, under it and following no redirect (a
// redirect is a refusal like any other status). timeout: zero for none.
platform::httpclient::Options vendorOptions(std::optional<platform::httpclient::OutboundPolicy> outbound,
                                            std::chrono::milliseconds timeout = {});
// The client of the server's own model calls, shared by the process: no
// policy, no time-out of its own (the caller's context bounds it).
const std::shared_ptr<const platform::httpclient::Client>& sharedVendorClient();
// Its own client under outbound, else the one given.
std::shared_ptr<const platform::httpclient::Client> vendorClient(
    std::optional<platform::httpclient::OutboundPolicy> outbound,
    std::shared_ptr<const platform::httpclient::Client> shared, std::chrono::milliseconds timeout = {});

// The part of a vendor's body an error text quotes: at most
// kMaxQuotedReplyBytes, cut at a character boundary. Checks of the body
// (an authentication word, say) look at the whole of it first.
std::string_view quotedBody(std::string_view body);

struct Post {
  std::string url;
  platform::httpclient::Headers headers;
  std::string body;
};

// "failed to create request: %w" for a URL that cannot be one, "request
// failed: %w" when no response came back, kModelReplyTooLarge past the cap.
platform::Result<platform::httpclient::Response> send(const platform::Context& ctx,
                                                      const platform::httpclient::Client& client, const Post& post);

// Whether a stream line must carry its event after "data: ", or may also
// carry it bare.
enum class DataPrefix { Optional, Required };

// Streams the reply body. With status 200 every complete line (what is left
// unterminated at the end is dropped) is trimmed, stripped of "data: " and
// read as one JSON object, which goes to onEvent; a line that is not one
// ("event: ...", "data: [DONE]", a blank) is skipped. Any other status fails
// with "unexpected status %d: %s" and the quoted body; a failure once the
// body flows is "stream read error: %w", a body past the cap
// kModelReplyTooLarge.
platform::Result<void> streamEvents(const platform::Context& ctx, const platform::httpclient::Client& client,
                                    const Post& post, DataPrefix prefix,
                                    const std::function<void(const Doc& event)>& onEvent);

// "unexpected status %d: %s" with the quoted body.
platform::Error unexpectedStatus(const platform::httpclient::Response& res);

}  // namespace orbilune::llm::wire
