/*
 * Builds the JSON bodies of model calls, posts them, and reads whole or streamed replies into
 * documents whose fields callers pick out. A request goes from chatBody through encodeWithExtra to
 * text, then in a Post to send or streamEvents. send hands back the response whatever its status,
 * for decodeReply to read, while streamEvents judges the status itself and passes on one document
 * per event line. Failures travel as Result values, and the order of the checks decides which text
 * a caller sees.
 */
#include "pkg/llm/vendor_wire.h"

#include <cmath>
#include <utility>

#include "pkg/llm/line_splitter.h"
#include "pkg/llm/provider.h"
#include "pkg/llm/reply_json.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/utf8.h"

namespace orbilune::llm::wire {

namespace http = platform::httpclient;
using platform::Error;
using platform::Result;
using platform::errorf;
using platform::fail;

namespace {

// JSON has no number for NaN and infinities: the body is refused, the text
// naming the value ("NaN", "+Inf", "-Inf").
std::optional<Error> unsupportedFloat(const Body& v) {
  if (v.is_number_float()) {
    const double x = v.get<double>();
    if (std::isnan(x)) return Error("json: unsupported value: NaN");
    if (std::isinf(x)) return Error(x > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf");
    return std::nullopt;
  }
  // Walked depth first, and the first bad number ends the search. For an object the loop yields
  // the member values, not the keys.
  if (v.is_structured()) {
    for (const auto& e : v) {
      if (auto err = unsupportedFloat(e)) return err;
    }
  }
  return std::nullopt;
}

// The first value's syntax error, worded for a stream: running out of input
// is "unexpected EOF".
Error syntaxError(std::string_view text) {
  std::string msg = platform::json::syntaxError(text);
  return Error(msg == "unexpected end of JSON input" ? "unexpected EOF" : std::move(msg));
}

bool onlySpace(std::string_view s) {
  // An empty text counts as blank too. A no-break space does not, and is left for the parser to
  // refuse.
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A URL with an ASCII control character is refused before sending; curl
// would refuse it too, but only as a failed request.
std::optional<Error> badURL(const std::string& url) {
  for (const char c : url) {
    // Where char is signed, the byte 0xC3 would be -61 and pass for a control character; as
    // unsigned it is 195 and goes through.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      return Error("parse " + platform::quote(url) + ": net/url: invalid control character in URL");
    }
  }
  return std::nullopt;
}

http::Request toRequest(const Post& post) {
  http::Request req;
  req.method = "POST";
  req.url = post.url;
  req.headers = post.headers;
  req.body = post.body;
  return req;
}

// The cap's failure keeps the client's error as its cause.
Error tooLarge(const Error& cause) { return Error(std::string(kModelReplyTooLarge), cause); }

bool overCap(const Error& err) { return platform::is(err, http::ErrBodyTooLarge()); }

// One stream line's event: the whole text must be one JSON object.
std::optional<Doc> decodeLine(std::string_view line) {
  // Declared outside the if because line becomes a view into it and is parsed after that block
  // ends.
  std::string replaced;
  if (!platform::validUtf8(line)) {
    replaced = platform::withReplacementRunes(line);
    line = replaced;
  }
  auto doc = parseInPlace(line, true);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

}  // namespace

http::Options vendorOptions(std::optional<http::OutboundPolicy> outbound, std::chrono::milliseconds timeout) {
  http::Options options{.timeout = timeout, .maxBodyBytes = kMaxModelReplyBytes, .overLimit = http::OverLimit::Fail};
  if (outbound) {
    options.followRedirects = false;
    options.outbound = std::move(outbound);
  }
  return options;
}

const std::shared_ptr<const http::Client>& sharedVendorClient() {
  // Leaked on purpose, as the process-wide client is: a detached call may still use it at exit.
  static const auto* client = new std::shared_ptr<const http::Client>(std::make_shared<const http::Client>(vendorOptions(std::nullopt)));
  return *client;
}

std::shared_ptr<const http::Client> vendorClient(std::optional<http::OutboundPolicy> outbound,
                                                 std::shared_ptr<const http::Client> shared,
                                                 std::chrono::milliseconds timeout) {
  // Without a policy the given client is returned as it is, and timeout has no effect.
  if (!outbound) return shared;
  return std::make_shared<const http::Client>(vendorOptions(std::move(outbound), timeout));
}

std::string_view quotedBody(std::string_view body) { return platform::prefixWithinBytes(body, kMaxQuotedReplyBytes); }

void mergeExtra(Body& body, std::string_view extra) {
  if (extra.empty()) return;
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which
  // is_object refuses.
  const Body parsed = Body::parse(extra.begin(), extra.end(), nullptr, false);
  if (!parsed.is_object()) return;  // not JSON, or not an object: ignored
  // The merge is one level deep, so a nested object is replaced whole. A replaced member keeps its
  // place and a new one goes to the end: {"model":"a","n":1} with {"model":"b","k":2} becomes
  // {"model":"b","n":1,"k":2}.
  for (auto it = parsed.begin(); it != parsed.end(); ++it) body[it.key()] = it.value();
}

Body chatBody(const ChatRequest& req, SystemMessages system, MessageContent content) {
  Body body = Body::object();
  body["model"] = req.Model;
  Body messages = Body::array();
  for (const auto& m : req.Messages) {
    if (system == SystemMessages::Apart && m.Role == "system") continue;
    if (content == MessageContent::TextBlock) {
      Body block = {{"type", "text"}, {"text", m.Content}};
      // Body::array is spelled out so that content is a list even with a single block: "hi" gives
      // [{"type":"text","text":"hi"}].
      messages.push_back({{"role", m.Role}, {"content", Body::array({std::move(block)})}});
    } else {
      messages.push_back({{"role", m.Role}, {"content", m.Content}});
    }
  }
  body["messages"] = std::move(messages);
  return body;
}

Result<std::string> encodeWithExtra(Body body, const ChatRequest& req) {
  // Extra goes in last, so it wins over the client's own members, model and messages included.
  mergeExtra(body, req.Extra);
  return encodeRequest(body);
}

Body toolsJson(const std::vector<ToolDefinition>& tools) {
  Body list = Body::array();
  for (const auto& t : tools) {
    Body one = Body::object();
    one["name"] = t.Name;
    one["description"] = t.Description;
    one["input_schema"] = platform::json::toJson(t.InputSchema);
    list.push_back(std::move(one));
  }
  return list;
}

Result<std::string> encode(const Body& body) {
  // Checked before dumping because nlohmann/json's own dump writes a non-finite number as null,
  // which would go unnoticed.
  if (auto err = unsupportedFloat(body)) return fail(*err);
  return platform::json::dumpJson(body);
}

Result<std::string> encodeRequest(const Body& body) {
  auto text = encode(body);
  if (!text) return fail(errorf("failed to marshal request: %w", text.error()));
  return text;
}

std::string compactJson(const Doc* value) {
  if (!value) return "null";
  // Through the dynamic value, so every number is written as a double and keys sort.
  return platform::json::dumpJson(platform::json::toJson(platform::json::fromJson(*value)));
}

Result<Doc> decodeReply(std::string_view body, std::string_view typeName) {
  // A blank body is "EOF", while one that stops inside a value is "unexpected EOF".
  if (onlySpace(body)) return fail("EOF");
  std::string replaced;
  if (!platform::validUtf8(body)) {
    replaced = platform::withReplacementRunes(body);
    body = replaced;
  }
  // Reads one value and stops, as a streaming decoder does.
  auto doc = parseInPlace(body, false);
  if (!doc) return fail(syntaxError(body));
  if (!doc->is_object()) {
    return fail(platform::sprintf("json: cannot unmarshal %s into Go value of type %s", platform::json::typeName(*doc), typeName));
  }
  return std::move(*doc);
}

Result<std::string> stringField(const Doc& obj, std::string_view key) {
  std::string out;
  if (auto r = platform::json::readField(obj, key, out); !r) return fail(r.error());
  return out;
}

Result<std::int64_t> intField(const Doc& obj, std::string_view key) {
  int out = 0;  // "int" in type errors; a value beyond int's range fails
  if (auto r = platform::json::readField(obj, key, out); !r) return fail(r.error());
  return out;
}

Result<const Doc*> arrayField(const Doc& obj, std::string_view key, std::string_view goType) {
  const Doc* v = platform::json::findKey(obj, key);
  // nullptr is a success here, so callers test the Result first and the pointer next.
  if (!v || v->is_null()) return nullptr;
  if (!v->is_array()) return fail(fieldTypeError(*v, key, goType));
  return v;
}

Result<const Doc*> objectField(const Doc& obj, std::string_view key, std::string_view goType) {
  const Doc* v = platform::json::findKey(obj, key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_object()) return fail(fieldTypeError(*v, key, goType));
  return v;
}

Result<Doc*> arrayField(Doc& obj, std::string_view key, std::string_view goType) {
  // as_const picks the overload for const documents; without it this function would call itself
  // without end.
  auto v = arrayField(std::as_const(obj), key, goType);
  if (!v) return fail(v.error());
  return const_cast<Doc*>(*v);  // a member of obj, which is not const
}

Result<Doc*> objectField(Doc& obj, std::string_view key, std::string_view goType) {
  auto v = objectField(std::as_const(obj), key, goType);
  if (!v) return fail(v.error());
  return const_cast<Doc*>(*v);
}

Result<std::string> takeStringField(Doc& obj, std::string_view key) {
  // After the move the member's text in obj is unspecified, so take each key once and after other
  // reads of it. A missing, null or wrongly typed member falls through to stringField, which gives
  // the empty string or the type error.
  if (auto* v = const_cast<Doc*>(platform::json::findKey(obj, key)); v && v->is_string()) {
    return std::move(v->get_ref<std::string&>());
  }
  return stringField(obj, key);
}

Error fieldTypeError(const Doc& v, std::string_view key, std::string_view goType) {
  return Error(platform::sprintf("json: cannot unmarshal %s into Go struct field %s of type %s", platform::json::typeName(v), key, goType));
}

const Doc* anyField(const Doc& obj, std::string_view key) { return platform::json::findKey(obj, key); }

ToolCall toolCallFromBlock(const std::string& id, const std::string& name, const Doc* input) {
  ToolCall call;
  call.ID = id;
  call.Name = name;
  // Input and InputStr can differ: an array gives an empty map here, while InputStr still carries
  // the array's text.
  call.Input = input && input->is_object() ? platform::json::fromJson(*input) : platform::Value::map();
  call.InputStr = compactJson(input && !input->is_null() ? input : nullptr);
  return call;
}

Result<http::Response> send(const platform::Context& ctx, const http::Client& client, const Post& post) {
  if (auto err = badURL(post.url)) return fail(errorf("failed to create request: %w", *err));
  auto res = client.send(ctx, toRequest(post));
  // The cap is tested before the general case, which would word it as "request failed". A status
  // other than 200 is no failure here; the caller decides on it.
  if (!res && overCap(res.error())) return fail(tooLarge(res.error()));
  if (!res) return fail(errorf("request failed: %w", res.error()));
  return res;
}

Result<void> streamEvents(const platform::Context& ctx, const http::Client& client, const Post& post,
                          DataPrefix prefix, const std::function<void(const Doc& event)>& onEvent) {
  const LineSplitter::LineHandler onLine = [&](std::string_view raw) {
    std::string_view line = platform::trimSpace(raw);
    if (line.starts_with("data: ")) {
      line.remove_prefix(6);
    } else if (prefix == DataPrefix::Required) {
      return;
    }
    if (const auto event = decodeLine(line)) onEvent(*event);
  };
  if (auto err = badURL(post.url)) return fail(errorf("failed to create request: %w", *err));
  LineSplitter lines;
  // Set by the first chunk; until then status is still 0 and a failure means that no body arrived.
  bool bodyFlowing = false;
  int status = 0;
  // The start of a reply other than 200: enough to quote it, a character
  // that straddles the cut included.
  std::string refusal;
  constexpr std::size_t kKept = kMaxQuotedReplyBytes + 4;
  auto done = client.stream(ctx, toRequest(post), [&](const http::Response& head, std::string_view chunk) -> Result<void> {
    bodyFlowing = true;
    status = head.status;
    if (head.status != 200) {
      if (refusal.size() < kKept) refusal.append(chunk.substr(0, kKept - refusal.size()));
    } else {
      // One splitter serves all chunks, because a line may begin in one and end in the next.
      lines.feed(chunk, onLine);
    }
    return {};
  });
  // The order matters. The cap counts only with status 200, so an oversized refusal still reports
  // its status; next come a failure before any chunk and a refusal cut short. Events delivered
  // before a 200 body broke off are not taken back.
  if (!done) {
    if (overCap(done.error()) && status == 200) return fail(tooLarge(done.error()));
    if (!bodyFlowing) return fail(errorf("request failed: %w", done.error()));
    // A refusal whose body broke off (or ran past the cap) still reports its status.
    if (!refusal.empty()) return fail(errorf("unexpected status %d: %s", status, quotedBody(refusal)));
    return fail(errorf("stream read error: %w", done.error()));
  }
  if (done->status != 200) {
    // The chunks went to the callback, so their kept start is put into the response for
    // unexpectedStatus to quote.
    done->body = std::move(refusal);
    return fail(unexpectedStatus(*done));
  }
  return {};
}

Error unexpectedStatus(const http::Response& res) {
  return errorf("unexpected status %d: %s", res.status, quotedBody(res.body));
}

}  // namespace orbilune::llm::wire
